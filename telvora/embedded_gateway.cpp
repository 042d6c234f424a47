// A send is delivered to both ends: the sender's history gets "to <destination>", the
// destination's history (an account of its own in the same store) gets "from <sender>".
//
// The stages take about as long as a real gateway's round trips (a whole send ~1.2 s), so that
// a caller polling every 100 ms or every second sees each of them.
#include "telvora/embedded_gateway.h"
#include "telvora/phone_number.h"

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

bool EmbeddedGateway::connect(const Proxy&, const StageProgress& progress) {
    // Nothing to reach, so nothing to route through the proxy either.
    pace(connectMs, progress);
    return true;
}

bool EmbeddedGateway::logIn(const std::string& ownNumber, const std::string& pin,
                            const StageProgress& progress) {
    pace(logInMs, progress);
    // Any PIN opens an account here: the store holds no PINs to compare with, by design.
    auto account = normalizedPhoneNumber(ownNumber);
    bool blankPin = pin.find_first_not_of(' ') == std::string::npos;
    if (!account || blankPin)
        return false;
    account_ = *account;
    return true;
}

bool EmbeddedGateway::send(const std::string& destination, const std::string& text,
                           const StageProgress& progress) {
    pace(workMs, progress);
    auto to = normalizedPhoneNumber(destination);
    if (account_.empty() || !to)
        return false;
    SYSTEMTIME now;
    GetLocalTime(&now);
    return store_.append(account_, historyLine(now, Direction::Sent, *to, text)) &&
           store_.append(*to, historyLine(now, Direction::Received, account_, text));
}

bool EmbeddedGateway::fetchHistory(std::string& history, const StageProgress& progress) {
    pace(workMs, progress);
    return !account_.empty() && store_.read(account_, history);
}

} // namespace telvora
