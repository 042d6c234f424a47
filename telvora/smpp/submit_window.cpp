#include "telvora/smpp/submit_window.h"
#include "telvora/smpp/command_status.h"

#include <algorithm>

namespace telvora::smpp {

SubmitWindow::SubmitWindow(const std::vector<Recipient>& recipients, std::size_t window,
                           std::uint64_t until)
    : recipients_(recipients), window_(window), until_(until), progress_(recipients.size()) {
    for (const Recipient& recipient : recipients)
        outcomes_.push_back({.number = recipient.number,
                             .taken = std::vector<bool>(recipient.parts.size()),
                             .messageIds = std::vector<std::string>(recipient.parts.size())});
}

bool SubmitWindow::settled(std::size_t number) const {
    const Progress& p = progress_[number];
    return p.flying == 0 &&
           (p.stopped || (p.busy.empty() && p.nextPart == recipients_[number].parts.size()));
}

// A part of the number may go at now: one to send again that is due, or else (when none waits)
// its next one.
bool SubmitWindow::canSend(std::size_t number, std::uint64_t now) const {
    const Progress& p = progress_[number];
    if (p.stopped)
        return false;
    if (!p.busy.empty())
        return p.dueAt <= now;
    return p.nextPart < recipients_[number].parts.size();
}

std::optional<PartRef> SubmitWindow::next(std::uint64_t now) const {
    if (flying_.size() >= window_)
        return std::nullopt;
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < progress_.size(); ++i)
        if (canSend(i, now) && (!chosen || progress_[i].flying < progress_[*chosen].flying))
            chosen = i;
    if (!chosen)
        return std::nullopt;
    const Progress& p = progress_[*chosen];
    return PartRef{*chosen, p.busy.empty() ? p.nextPart : *p.busy.begin()};
}

const SubmitSm& SubmitWindow::submitSm(PartRef part) const {
    return recipients_[part.number].parts[part.part];
}

void SubmitWindow::sent(PartRef part, std::uint32_t sequence) {
    Progress& p = progress_[part.number];
    ++p.flying;
    if (!p.busy.erase(part.part))
        p.nextPart = part.part + 1;
    flying_[sequence] = part;
}

bool SubmitWindow::answered(std::uint32_t sequence, std::uint32_t status,
                            const std::string& messageId, bool nack, std::uint64_t now) {
    auto found = flying_.find(sequence);
    if (found == flying_.end())
        return false;
    const PartRef part = found->second;
    flying_.erase(found);
    --progress_[part.number].flying;
    if (status == ESME_ROK && !nack) {
        accept(part, messageId);
        return true;
    }
    if (status == ESME_RTHROTTLED || status == ESME_RMSGQFUL)
        return busy(part, status, now);
    refuse(part.number, std::string("the gateway refused the SMS") +
                            (nack ? " with generic_nack" : "") + ": " + commandStatusText(status));
    return true;
}

void SubmitWindow::accept(PartRef part, const std::string& messageId) {
    NumberOutcome& outcome = outcomes_[part.number];
    ++outcome.went;
    outcome.lastAccepted = messageId;
    outcome.taken[part.part] = true;
    outcome.messageIds[part.part] = messageId;
    Progress& p = progress_[part.number];
    if (p.busy.empty())
        p.backoff = firstBackoffMs;
}

// The part did not go: it goes again after its wait, or not at all when that would be at the
// deadline or later. True when it will not go again.
bool SubmitWindow::busy(PartRef part, std::uint32_t status, std::uint64_t now) {
    Progress& p = progress_[part.number];
    if (p.stopped)
        return true;
    if (p.backoff >= until_ || now >= until_ - p.backoff) {
        refuse(part.number, "the gateway was too busy to take the SMS before the deadline: " +
                                commandStatusText(status));
        return true;
    }
    p.busy.insert(part.part);
    p.dueAt = now + p.backoff;
    p.backoff = std::min(p.backoff * 2, longestBackoffMs);
    return false;
}

// A part in flight may still be taken: it counts when it is.
void SubmitWindow::refuse(std::size_t number, std::string why) {
    if (outcomes_[number].problem.empty())
        outcomes_[number].problem = std::move(why);
    progress_[number].stopped = true;
    progress_[number].busy.clear();
}

std::optional<std::uint64_t> SubmitWindow::nextDue() const {
    if (flying_.size() >= window_)
        return std::nullopt;
    std::optional<std::uint64_t> due;
    for (std::size_t i = 0; i < progress_.size(); ++i) {
        const Progress& p = progress_[i];
        if (p.stopped)
            continue;
        if (!p.busy.empty())
            due = std::min(due.value_or(p.dueAt), p.dueAt);
        else if (p.nextPart < recipients_[i].parts.size())
            due = 0;
    }
    return due;
}

bool SubmitWindow::done() const {
    for (std::size_t i = 0; i < progress_.size(); ++i)
        if (!settled(i))
            return false;
    return true;
}

void SubmitWindow::stop(const std::string& inFlightWhy, const std::string& unsentWhy) {
    for (const auto& [sequence, part] : flying_)
        outcomes_[part.number].doubtful.push_back(part.part);
    for (std::size_t i = 0; i < progress_.size(); ++i) {
        if (settled(i))
            continue;
        NumberOutcome& outcome = outcomes_[i];
        std::sort(outcome.doubtful.begin(), outcome.doubtful.end());
        outcome.inDoubt = !outcome.doubtful.empty();
        if (outcome.problem.empty())
            outcome.problem = outcome.inDoubt ? inFlightWhy : unsentWhy;
        progress_[i] = Progress{.nextPart = recipients_[i].parts.size(), .stopped = true};
    }
    flying_.clear();
}

} // namespace telvora::smpp
