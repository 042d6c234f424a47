#include "telvora/smpp/submit_window.h"
#include "telvora/smpp/command_status.h"

#include <algorithm>

namespace telvora::smpp {

SubmitWindow::SubmitWindow(const std::vector<Recipient>& recipients, std::size_t window,
                           std::uint64_t until)
    : recipients_(recipients), window_(window), until_(until), progress_(recipients.size()) {
    for (const Recipient& recipient : recipients)
        outcomes_.push_back({.number = recipient.number});
    for (std::size_t i = 0; i < recipients.size(); ++i)
        progress_[i].settled = recipients[i].parts.empty();
}

// The numbers in the order of the list: the first ones get their message first.
std::optional<PartRef> SubmitWindow::next(std::uint64_t now) const {
    if (flying_.size() >= window_)
        return std::nullopt;
    for (std::size_t i = 0; i < progress_.size(); ++i) {
        const Progress& p = progress_[i];
        if (!p.settled && !p.flying && p.dueAt <= now)
            return PartRef{i, outcomes_[i].went};
    }
    return std::nullopt;
}

const SubmitSm& SubmitWindow::submitSm(PartRef part) const {
    return recipients_[part.number].parts[part.part];
}

void SubmitWindow::sent(PartRef part, std::uint32_t sequence) {
    progress_[part.number].flying = true;
    flying_[sequence] = part.number;
}

bool SubmitWindow::answered(std::uint32_t sequence, std::uint32_t status,
                            const std::string& messageId, bool nack, std::uint64_t now) {
    auto found = flying_.find(sequence);
    if (found == flying_.end())
        return false;
    std::size_t number = found->second;
    flying_.erase(found);
    progress_[number].flying = false;
    if (status == ESME_ROK && !nack) {
        accept(number, messageId);
        return true;
    }
    if (status == ESME_RTHROTTLED || status == ESME_RMSGQFUL)
        return busy(number, status, now);
    refuse(number, std::string("the gateway refused the SMS") + (nack ? " with generic_nack" : "") +
                       ": " + commandStatusText(status));
    return true;
}

void SubmitWindow::accept(std::size_t number, const std::string& messageId) {
    NumberOutcome& outcome = outcomes_[number];
    ++outcome.went;
    outcome.lastAccepted = messageId;
    outcome.messageIds.push_back(messageId);
    Progress& p = progress_[number];
    p.settled = outcome.went == recipients_[number].parts.size();
    p.dueAt = 0;
    p.backoff = firstBackoffMs;
}

// The part did not go: it goes again after its wait, or not at all when that would be at the
// deadline or later. True when it will not go again.
bool SubmitWindow::busy(std::size_t number, std::uint32_t status, std::uint64_t now) {
    Progress& p = progress_[number];
    if (p.backoff >= until_ || now >= until_ - p.backoff) {
        refuse(number, "the gateway was too busy to take the SMS before the deadline: " +
                           commandStatusText(status));
        return true;
    }
    p.dueAt = now + p.backoff;
    p.backoff = std::min(p.backoff * 2, longestBackoffMs);
    return false;
}

void SubmitWindow::refuse(std::size_t number, std::string why) {
    outcomes_[number].problem = std::move(why);
    progress_[number].settled = true;
}

std::optional<std::uint64_t> SubmitWindow::nextDue() const {
    if (flying_.size() >= window_)
        return std::nullopt;
    std::optional<std::uint64_t> due;
    for (const Progress& p : progress_)
        if (!p.settled && !p.flying)
            due = std::min(due.value_or(p.dueAt), p.dueAt);
    return due;
}

bool SubmitWindow::done() const {
    return std::all_of(progress_.begin(), progress_.end(),
                       [](const Progress& p) { return p.settled; });
}

void SubmitWindow::stop(const std::string& inFlightWhy, const std::string& unsentWhy) {
    for (std::size_t i = 0; i < progress_.size(); ++i) {
        Progress& p = progress_[i];
        if (p.settled)
            continue;
        outcomes_[i].inDoubt = p.flying;
        outcomes_[i].problem = p.flying ? inFlightWhy : unsentWhy;
        p.settled = true;
        p.flying = false;
    }
    flying_.clear();
}

} // namespace telvora::smpp
