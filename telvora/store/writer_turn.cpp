// The turn is an exclusive lock (LockFileEx) on the file's last possible byte, which never
// holds data, so readers (who take no lock) are never refused by it. The system releases it
// when the writer's handle closes or its process ends.
//
// The wait has a bound: a writer that hangs while holding the turn (or a program that holds
// it on purpose) must not keep a transaction at "sending" for ever. The lock is tried every few
// milliseconds rather than waited for, since a blocking LockFileEx cannot be given a time-out.
#include "telvora/store/writer_turn.h"
#include "telvora/store/positioned_io.h"

namespace telvora {
namespace {

constexpr DWORD retryMs = 5;

OVERLAPPED sentinel() {
    OVERLAPPED at{};
    at.Offset = MAXDWORD - 1;
    at.OffsetHigh = MAXDWORD >> 1;
    return at;
}

} // namespace

WriterTurn::WriterTurn(HANDLE file, DWORD waitMs) : file_(file) {
    ULONGLONG end = GetTickCount64() + waitMs;
    for (;;) {
        OVERLAPPED at = sentinel();
        if (LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            locked_ = true;
            return;
        }
        DWORD error = GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING)
            return;
        if (GetTickCount64() >= end) {
            timedOut_ = true;
            SetLastError(ERROR_TIMEOUT);
            return;
        }
        Sleep(retryMs);
    }
}

WriterTurn::~WriterTurn() {
    if (locked_) {
        OVERLAPPED at = sentinel();
        UnlockFileEx(file_, 0, 1, 0, &at);
    }
}

bool appendPoint(HANDLE file, uint64_t& end, std::string& closing, DWORD& error) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        error = GetLastError();
        return false;
    }
    end = static_cast<uint64_t>(size.QuadPart);
    char last = '\n';
    if (end > 0 && !byteBefore(file, end, last)) {
        error = GetLastError();
        return false;
    }
    closing.assign(last == '\n' ? 0 : 1, '\n');
    return true;
}

} // namespace telvora
