/*
 * Turns the length the library reports into a buffer for the history, in two ways. One buffer
 * lives for a single fetch, from makeRoom to shown; the other is replaced by the next successful
 * makeRoom. In both, the size is checked for overflow before anything is allocated.
 */
#include "client/history_buffer.h"

#include <new>

namespace client {

HistoryBuffer::Room PerFetchHistoryBuffer::makeRoom(int32_t reportedLength) {
    uint64_t length = static_cast<uint32_t>(reportedLength);
    if (length == 0)
        return Room::NotNeeded;
    uint64_t size = length + 2;
    // A reported -1 reads as 4294967295, and 2 more passes the 32-bit limit; -3 gives exactly the
    // limit and goes on to the allocation.
    if (size > UINT32_MAX)
        return Room::Refused;
    buffer_.reset(new (std::nothrow) char[size]);
    if (!buffer_)
        return Room::Refused;
    size_ = static_cast<size_t>(size);
    return Room::Made;
}

void PerFetchHistoryBuffer::shown() {
    buffer_.reset();
    size_ = 0;
}

HistoryBuffer::Room KeptHistoryBuffer::makeRoom(int32_t reportedLength) {
    // A length outside the library's contract (negative, or n + 2 beyond 32 bits) is refused.
    int32_t characters = 0;
    if (reportedLength < 0 || __builtin_add_overflow(reportedLength, 2, &characters))
        return Room::Refused;
    // Allocated before the old buffer is let go, so a refusal leaves the previous history and its
    // size intact.
    auto* made = static_cast<char*>(allocate_(static_cast<size_t>(characters), 2));
    if (!made)
        return Room::Refused;
    buffer_.reset(made); // the previous buffer is freed
    size_ = static_cast<size_t>(characters) * 2;
    return Room::Made;
}

} // namespace client
