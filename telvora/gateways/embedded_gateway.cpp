// A send is delivered to both ends: the sender's history gets "to <destination>", the
// destination's history (an account of its own in the same store) gets "from <sender>"; for a
// destination of several numbers (telvora/recipients.h), a "to" line for each of them and a
// "from" line in each of theirs. The lines are one unit: all are written and the send
// succeeds, or none and it fails. Each
// holds the text whole and the number of SMS it took; an empty text, or one longer than a
// message may be (api/sms_parts.h), is refused, as a real gateway of ours refuses it.
//
// Every failure says why, for the about display, as the HTTP gateway's do.
//
// The stages take about as long as a real gateway's round trips (a whole send ~1.2 s), so that
// a caller polling every 100 ms or every second sees each of them.
#include "telvora/gateways/embedded_gateway.h"
#include "telvora/phone_number.h"
#include "telvora/gateways/outgoing.h"

#include <vector>

namespace telvora {
namespace {

constexpr DWORD connectMs = 350;
constexpr DWORD logInMs = 400;
constexpr DWORD workMs = 450;
constexpr DWORD stepMs = 50;

// Lets a stage's time pass, moving its share of the progress bar as it goes.
void pace(DWORD ms, const StageProgress& progress) {
    for (DWORD waited = 0; waited < ms; waited += stepMs) {
        progress.at(static_cast<int>(waited * 100 / ms));
        Sleep(stepMs);
    }
    progress.at(100);
}

} // namespace

EmbeddedGateway::EmbeddedGateway() : store_(HistoryStore::defaultFolder()) {}

std::optional<std::string> EmbeddedGateway::logIn(const Message& message, Stages& stages) {
    // Nothing to reach, so nothing to route through the proxy either.
    pace(connectMs, stages.enter(api::Status::Connecting));
    pace(logInMs, stages.enter(api::Status::LoggingIn));
    // Any PIN opens an account here: the store holds no PINs to compare with, by design.
    auto account = normalizedPhoneNumber(message.ownNumber);
    if (!account) {
        stages.explain(L"the own number is not a phone number");
        return std::nullopt;
    }
    if (message.pin.find_first_not_of(' ') == std::string::npos) {
        stages.explain(L"the PIN is blank");
        return std::nullopt;
    }
    return account;
}

bool EmbeddedGateway::send(const Message& message, const Proxy&, Stages& stages) {
    auto account = logIn(message, stages);
    if (!account)
        return false;
    pace(workMs, stages.enter(api::Status::Working));
    auto out = outgoingOf(message, stages);
    if (!out)
        return false;
    const SmsText& text = out->text;
    std::string cost = "  [" + std::to_string(text.partCount()) + " SMS]";
    SYSTEMTIME now;
    GetLocalTime(&now);
    const std::string received =
        historyLine(now, Direction::Received, *account, text.utf8()) + cost;
    std::vector<std::string> sent;
    std::vector<HistoryEntry> delivery;
    sent.reserve(out->recipients.numbers.size());
    for (const std::string& to : out->recipients.numbers) {
        sent.push_back(historyLine(now, Direction::Sent, to, text.utf8()) + cost);
        delivery.push_back({*account, sent.back()});
        delivery.push_back({to, received});
    }
    DWORD error = ERROR_SUCCESS;
    if (!store_.append(delivery, &error, stages.workDeadline())) {
        stages.explain(L"the history cannot be written, so nothing was sent: " +
                       HistoryStore::failureText(error));
        return false;
    }
    return true;
}

bool EmbeddedGateway::fetchHistory(const Message& message, const Proxy&, Stages& stages,
                                   std::string& history) {
    auto account = logIn(message, stages);
    if (!account)
        return false;
    pace(workMs, stages.enter(api::Status::Working));
    return readHistoryForCaller(store_, *account, stages, history);
}

} // namespace telvora
