// The lines of one send in the sender's history: each number's line is written before the
// first request goes, marked as being sent (telvora/store/history_pending.h), so that a send
// cut off by the process's end still shows; when the send is over, the line of its outcome
// replaces it, and a number that got nothing loses it again. What went has gone: an outcome
// that cannot be written now waits in the backlog and is written later.
#pragma once

#include "telvora/gateways/deliveries.h"
#include "telvora/store/history_backlog.h"
#include "telvora/store/history_pending.h"

#include <windows.h>

#include <string>
#include <vector>

namespace telvora {

class SendLines {
  public:
    // Writes the marked lines of text (UTF-8) to each of numbers, by deadline.
    SendLines(const HistoryStore& store, HistoryBacklog& backlog, std::string account,
              const std::vector<std::string>& numbers, std::string text, ULONGLONG deadline);

    // Each number's outcome, in the order of the list, for a message of count SMS; by
    // settleBy, which may be past the send's own deadline (the time kept for ending the
    // transaction), so that a send cut off by its deadline records its outcome too.
    // A delivery's partIds (over SMPP) go in a hidden note after its line, in the same write,
    // so that its receipts find it (delivery_notes.h).
    void settle(const std::vector<Delivery>& deliveries, size_t count, ULONGLONG settleBy);

  private:
    std::string idsNoteOf(const Delivery& delivery) const;

    const HistoryStore& store_;
    HistoryBacklog& backlog_;
    std::string account_;
    std::string text_;
    std::vector<PendingLine> pending_;
};

} // namespace telvora
