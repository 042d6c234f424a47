// Messages that a gateway accepted but whose history lines the store could not take: kept in
// memory and written at the next chance, so that a message that went is not missing from the
// history for good.
#pragma once

#include "telvora/store/history_pending.h"
#include "telvora/store/history_store.h"

#include <windows.h>
#include <deque>
#include <string>

namespace telvora {

class HistoryBacklog {
  public:
    HistoryBacklog() = default;
    HistoryBacklog(const HistoryBacklog&) = delete;
    HistoryBacklog& operator=(const HistoryBacklog&) = delete;

    // Writes a line of an accepted message to the account's history in the store, or keeps it
    // when the store cannot take it by deadline (a GetTickCount64()). Lines kept before it are
    // written first. With the message's pending line (history_pending.h), the line settles it;
    // a pending line kept meanwhile stays held, so it reads as not recorded yet (while this
    // process runs), not as never recorded.
    // A note (when given: a hidden line, delivery_notes.h) goes in the same write as the line.
    void record(const HistoryStore& store, std::string account, std::string line,
                ULONGLONG deadline = HistoryStore::noDeadline, PendingLine pending = {},
                std::string note = {});
    // Withdraws the pending line of a message that did not go, or keeps it (held) when another
    // writer keeps the file past deadline.
    void withdraw(PendingLine pending, ULONGLONG deadline = HistoryStore::noDeadline);
    // Writes the lines kept, oldest first; those that still cannot be written (by deadline)
    // stay.
    void flush(ULONGLONG deadline = HistoryStore::noDeadline);

    // Empty when no line of a sent message is kept; else, for the about display, how many and
    // why.
    std::wstring explanation() const;

  private:
    struct Kept {
        std::wstring folder;
        std::string account, line;
        PendingLine pending;
        std::string note;        // hidden, after line
        bool withdrawal = false; // of pending: its message did not go
    };

    static bool appendKept(const Kept& kept, DWORD& error, ULONGLONG deadline);

    // Only one thread writes at a time (the transaction's worker, or the unloading); the lock
    // keeps the about display's reading apart from it.
    mutable SRWLOCK lock_ = SRWLOCK_INIT;
    std::deque<Kept> kept_;
    DWORD lastError_ = ERROR_SUCCESS;
};

} // namespace telvora
