// The lines of a send that has begun: written before its first request, marked as being sent,
// so that a send cut off by its process's end (a window closed, a process killed) still shows
// in the history; replaced by the line of its outcome once that is known.
#pragma once

#include "telvora/store/history_marks.h"
#include "telvora/store/history_store.h"
#include "win/unique_handle.h"

#include <windows.h>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace telvora {

// One number's pending line. Its writer holds a lock on it (a byte range far past any data,
// one for each line) while the send runs, and the system releases it when the process ends,
// whatever way; so a reader tells a running send from one cut off. Empty when the line could
// not be written (a full disk, another writer holding the file past the deadline): the send
// goes on, and its outcome is appended as before.
class PendingLine {
  public:
    PendingLine() = default;
    PendingLine(std::shared_ptr<win::Handle> file, uint64_t position, std::string bytes);
    PendingLine(PendingLine&& other) noexcept;
    PendingLine& operator=(PendingLine&& other) noexcept;
    ~PendingLine(); // releases the lock: the line then reads as not recorded
    PendingLine(const PendingLine&) = delete;
    PendingLine& operator=(const PendingLine&) = delete;

    explicit operator bool() const { return file_ != nullptr; }

    // Appends the outcome's line (as the history keeps it without pending lines) in place of
    // this one, in one writer's turn. False, and error gets why, when the outcome's line cannot
    // be written: this line stays, and settle may be called again later (the backlog does).
    // The wait for another writer ends as HistoryStore::append's does. A note (when given: a
    // hidden line, delivery_notes.h) goes in the same write, after the settling note.
    bool settle(std::string_view line, DWORD* error = nullptr,
                ULONGLONG deadline = HistoryStore::noDeadline, std::string_view note = {});
    // Hides this line: nothing of its message went. False when another writer kept the turn
    // past the wait: the line stays, still held, and withdraw may be called again later (the
    // backlog does).
    bool withdraw(ULONGLONG deadline = HistoryStore::noDeadline);

  private:
    bool stillThere() const;
    bool appendInPlace(std::string_view line, std::string_view note, DWORD& failure);
    void hide();
    void release();

    std::shared_ptr<win::Handle> file_; // shared by the lines of one send
    uint64_t position_ = 0;
    std::string bytes_; // as written, with the mark and the CR LF
};

// Writes a pending line for each number ("<now>, to <number>, <text>" and the mark) to the
// account's history as one unit, in the order of numbers; one PendingLine for each number,
// all empty when they could not be written.
std::vector<PendingLine> writePendingLines(const HistoryStore& store, std::string_view account,
                                           std::span<const std::string> numbers,
                                           std::string_view text,
                                           ULONGLONG deadline = HistoryStore::noDeadline);

// For a fetch: whether the writer of the pending line at position still holds its lock (its
// send runs, or its outcome waits in the backlog of a process that runs).
bool pendingLineHeld(HANDLE file, uint64_t position);

} // namespace telvora
