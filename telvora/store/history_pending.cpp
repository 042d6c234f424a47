// A pending line is a whole line (it ends in CR LF), so every reader shows it, older versions
// too: "..., to <number>, <text>  [sending, outcome not recorded yet]". A line that ends in a
// bare LF is a closed fragment, which no reader, old or new, shows: the history's lines are
// hidden and shown in place by overwriting a CR with a blank, or a blank with a CR. When the
// outcome is known, it takes the pending line's place in three writes, so that whatever moment
// the process ends at, a fetch shows one line for the number, the outcome once it went in:
//   1. the outcome's line is appended ending in a blank and a bare LF, hidden, and after it a
//      hidden note that names the pending line (settlingNote): a fetch shows the outcome instead
//      of the pending line; an older version still shows the pending line;
//   2. the pending line's CR becomes a blank: no version shows it;
//   3. the outcome's blank becomes its CR: every version shows it.
// A note of the outcome's own (its SMS's ids, delivery_notes.h) follows the settling note in
// write 1, hidden too: the fetch still finds the settling note right after the outcome.
// Between 2 and 3, a moment of two writes, an older version shows neither line; never both.
// Hiding a line overwrites one byte and needs no room on the disk, so a full disk cannot keep a
// pending line from going; an outcome that finds no room leaves the pending line as it was.
//
// Each step takes the writer's turn on the file, as an append does, and checks that the bytes
// at the line's place are still the line before it overwrites one (a file replaced or cut back
// from outside meanwhile is left alone, and an outcome is then appended as a line of its own).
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

bool PendingLine::stillThere() const {
    // This line, whole, with its CR LF?
    std::string there(bytes_.size(), '\0');
    return readAt(file_->get(), position_, there.data(), there.size()) && there == bytes_;
}

void PendingLine::hide() {
    DWORD ignored = ERROR_SUCCESS;
    writeAt(file_->get(), position_ + bytes_.size() - 2, " ", ignored);
}

bool PendingLine::appendInPlace(std::string_view line, std::string_view note, DWORD& failure) {
    HANDLE file = file_->get();
    std::string record;
    uint64_t end = 0;
    if (!appendPoint(file, end, record, failure))
        return false;
    const bool there = stillThere();
    record.append(storableLine(line));
    const uint64_t outcomeEnd = end + record.size(); // where its CR goes
    if (there) {
        record += " \n";
        record.append(settlingNote(end + record.size() - position_)).append("\n");
    } else {
        record += "\r\n";
    }
    if (!note.empty())
        record.append(storableLine(note)).append("\n");
    if (!writeAt(file, end, record, failure)) {
        cutBack(file, end);
        return false;
    }
    if (there) {
        hide();
        DWORD ignored = ERROR_SUCCESS;
        writeAt(file, outcomeEnd, "\r", ignored);
    }
    return true;
}

bool PendingLine::settle(std::string_view line, DWORD* error, ULONGLONG deadline,
                         std::string_view note) {
    DWORD failure = ERROR_SUCCESS;
    bool ok = [&] {
        if (!file_) {
            failure = ERROR_INVALID_HANDLE;
            return false;
        }
        WriterTurn turn(file_->get(), waitFor(deadline));
        if (!turn) {
            failure = turn.failure();
            return false;
        }
        return appendInPlace(line, note, failure);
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
        if (stillThere())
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
