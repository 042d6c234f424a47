#include "telvora/gateways/send_lines.h"
#include "telvora/store/delivery_notes.h"

#include <utility>

namespace telvora {

SendLines::SendLines(const HistoryStore& store, HistoryBacklog& backlog, std::string account,
                     const std::vector<std::string>& numbers, std::string text, ULONGLONG deadline)
    : store_(store), backlog_(backlog), account_(std::move(account)), text_(std::move(text)),
      pending_(writePendingLines(store_, account_, numbers, text_, deadline)) {}

std::string SendLines::idsNoteOf(const Delivery& delivery) const {
    if (delivery.partIds.empty())
        return {};
    return idsNote({delivery.number, messageStart(text_), delivery.partIds});
}

void SendLines::settle(const std::vector<Delivery>& deliveries, size_t count, ULONGLONG settleBy) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    for (size_t i = 0; i < deliveries.size(); ++i) {
        const Delivery& delivery = deliveries[i];
        PendingLine& line = pending_[i];
        if (auto note = historyNote(delivery, count)) {
            const std::string& answer =
                delivery.lastAccepted.empty() ? std::string("no answer") : delivery.lastAccepted;
            backlog_.record(store_, account_,
                            historyLine(now, Direction::Sent, delivery.number, text_) + "  [" +
                                answer + "]  [" + *note + "]",
                            settleBy, std::move(line), idsNoteOf(delivery));
        }
        backlog_.withdraw(std::move(line), settleBy); // nothing went (unless settled above)
    }
}

} // namespace telvora
