#include "telvora/gateways/outgoing.h"
#include "telvora/caller_text.h"

#include <utility>

namespace telvora {
namespace {

// Why the text cannot go as a message: there is none (a text of blanks or a lone line break is
// one), or it takes more SMS than one message may.
std::wstring textProblem(const SmsText& text) {
    if (text.utf16.empty())
        return L"the text is empty";
    return text.tooLong();
}

} // namespace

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
        out.recipients.problem.empty() ? textProblem(out.text) : out.recipients.problem;
    if (!problem.empty()) {
        stages.explain(problem);
        return std::nullopt;
    }
    return out;
}

} // namespace telvora
