/*
 * Gathers the numbers and the split text first, then returns both or explains one problem.
 */
#include "telvora/outgoing.h"

namespace telvora {

std::optional<Outgoing> outgoingOf(const Message& message, Stages& stages) {
    Outgoing out{.recipients = recipientsOf(message.destination), .text = smsText(message.text)};
    // A bad list hides a too-long text.
    std::wstring problem =
        out.recipients.problem.empty() ? out.text.tooLong() : out.recipients.problem;
    if (!problem.empty()) {
        stages.explain(problem);
        return std::nullopt;
    }
    return out;
}

} // namespace telvora
