// A pending line is a whole line (it ends in CR LF), so every reader shows it, older versions
// too: "..., to <number>, <text>  [sending, outcome not recorded yet]". When the outcome is
// known, its line is appended as it always was, and the pending line's CR is overwritten with
// a blank in place: a line that ends in a bare LF is a closed fragment, which no reader, old or
// new, shows. One byte overwritten needs no room on the disk, so a full disk cannot keep a
// pending line from going; and the outcome's line goes in before it goes, so no moment of a
// crash leaves neither.
//
// Each step takes the writer's turn on the file, as an append does, and checks that the bytes
// at the line's place are still the line before it overwrites one (a file replaced or cut back
// from outside meanwhile is left alone).
//
// The lock that says "still being sent" is on one byte at lockBase + the line's position: far
// past any data, apart from the writer's turn (writer_turn.cpp), one for each line.
#include "telvora/store/history_pending.h"
#include "telvora/store/history_folder.h"
#include "telvora/store/history_text.h"
#include "telvora/store/positioned_io.h"
#include "telvora/store/writer_turn.h"

#include <algorithm>
#include <utility>

namespace telvora {
namespace {

constexpr uint64_t lockBase = 1ull << 62;

OVERLAPPED lockOf(uint64_t position) {
    OVERLAPPED at{};
    uint64_t byte = lockBase + position;
    at.Offset = static_cast<DWORD>(byte);
    at.OffsetHigh = static_cast<DWORD>(byte >> 32);
    return at;
}

bool lock(HANDLE file, uint64_t position, DWORD flags) {
    OVERLAPPED at = lockOf(position);
    return LockFileEx(file, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}

void unlock(HANDLE file, uint64_t position) {
    OVERLAPPED at = lockOf(position);
    UnlockFileEx(file, 0, 1, 0, &at);
}

// The writer's wait for its turn: writerWaitMs, or less by deadline.
DWORD waitFor(ULONGLONG deadline) {
    ULONGLONG now = GetTickCount64();
    ULONGLONG end = std::min(now + HistoryStore::writerWaitMs, deadline);
    return end > now ? static_cast<DWORD>(end - now) : 0;
}

} // namespace

PendingLine::PendingLine(std::shared_ptr<win::Handle> file, uint64_t position, std::string bytes)
    : file_(std::move(file)), position_(position), bytes_(std::move(bytes)) {}

PendingLine::PendingLine(PendingLine&& other) noexcept
    : file_(std::move(other.file_)), position_(other.position_), bytes_(std::move(other.bytes_)) {}

PendingLine& PendingLine::operator=(PendingLine&& other) noexcept {
    if (this != &other) {
        release();
        file_ = std::move(other.file_);
        position_ = other.position_;
        bytes_ = std::move(other.bytes_);
    }
    return *this;
}

PendingLine::~PendingLine() {
    release();
}

void PendingLine::release() {
    if (file_)
        unlock(file_->get(), position_);
    file_.reset();
}

bool PendingLine::hide() {
    // Still this line, whole, with its CR LF?
    HANDLE file = file_->get();
    std::string there(bytes_.size(), '\0');
    if (!readAt(file, position_, there.data(), there.size()) || there != bytes_)
        return false;
    DWORD ignored = ERROR_SUCCESS;
    return writeAt(file, position_ + bytes_.size() - 2, " ", ignored);
}

bool PendingLine::settle(std::string_view line, DWORD* error, ULONGLONG deadline) {
    DWORD failure = ERROR_SUCCESS;
    bool ok = [&] {
        if (!file_) {
            failure = ERROR_INVALID_HANDLE;
            return false;
        }
        HANDLE file = file_->get();
        WriterTurn turn(file, waitFor(deadline));
        if (!turn) {
            failure = turn.failure();
            return false;
        }
        std::string record;
        uint64_t end = 0;
        if (!appendPoint(file, end, record, failure))
            return false;
        record.append(storableLine(line)).append("\r\n");
        if (!writeAt(file, end, record, failure)) {
            cutBack(file, end);
            return false;
        }
        hide();
        return true;
    }();
    if (ok)
        release();
    if (error)
        *error = ok ? ERROR_SUCCESS : failure;
    return ok;
}

bool PendingLine::withdraw(ULONGLONG deadline) {
    if (!file_)
        return true;
    {
        WriterTurn turn(file_->get(), waitFor(deadline));
        if (!turn)
            return false;
        hide();
    }
    release();
    return true;
}

std::vector<PendingLine> writePendingLines(const HistoryStore& store, std::string_view account,
                                           std::span<const std::string> numbers,
                                           std::string_view text, ULONGLONG deadline) {
    std::vector<PendingLine> pending(numbers.size());
    std::wstring path = store.fileOf(account);
    if (path.empty() || numbers.empty())
        return pending;
    DWORD error = ERROR_SUCCESS;
    auto file = std::make_shared<win::Handle>(openForWriting(path, store.folder(), error));
    if (!*file)
        return pending;
    HANDLE handle = file->get();
    WriterTurn turn(handle, waitFor(deadline));
    if (!turn)
        return pending;

    std::string record;
    uint64_t end = 0;
    if (!appendPoint(handle, end, record, error))
        return pending;
    uint64_t position = end + record.size(); // the first line's place
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::vector<PendingLine> written;
    written.reserve(numbers.size());
    for (const std::string& number : numbers) {
        std::string line = storableLine(historyLine(now, Direction::Sent, number, text)) +
                           std::string(pendingMark);
        line += "\r\n";
        // Locked before the line can be seen: a reader never takes it for a cut-off send.
        if (!lock(handle, position, LOCKFILE_EXCLUSIVE_LOCK))
            return pending; // the lines already locked are released as written goes
        size_t length = line.size();
        written.emplace_back(file, position, line);
        record += line;
        position += length;
    }
    if (!writeAt(handle, end, record, error)) {
        cutBack(handle, end);
        return pending;
    }
    return written;
}

bool pendingLineHeld(HANDLE file, uint64_t position) {
    // A shared lock is refused while the writer holds its exclusive one; taken, it goes at
    // once. Two readers testing at once do not refuse each other.
    if (!lock(file, position, 0))
        return true;
    unlock(file, position);
    return false;
}

} // namespace telvora
