#include "telvora/gateways/outgoing.h"
#include "telvora/caller_text.h"

#include <utility>

namespace telvora {

std::optional<Outgoing> outgoingOf(const Message& message, Stages& stages) {
    // Both are converted on their way out: nothing that the conversion would change goes.
    for (auto [what, text] : {std::pair{L"the destination", &message.destination},
                              std::pair{L"the text", &message.text}}) {
        if (std::wstring problem = callerTextProblem(what, *text); !problem.empty()) {
            stages.explain(problem);
            return std::nullopt;
        }
    }
    Outgoing out{.recipients = recipientsOf(message.destination), .text = smsText(message.text)};
    std::wstring problem =
        out.recipients.problem.empty() ? out.text.tooLong() : out.recipients.problem;
    if (!problem.empty()) {
        stages.explain(problem);
        return std::nullopt;
    }
    return out;
}

} // namespace telvora
