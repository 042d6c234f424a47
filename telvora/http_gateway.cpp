// A send is one POST to the gateway's send address:
//   X-Kannel-Username, X-Kannel-Password   the own number (as the account's name) and the PIN
//   X-Kannel-From, X-Kannel-To              the own number and the destination
//   X-Kannel-Coding: 2                      only for a text outside the GSM 7-bit alphabet
//   Content-Type: text/plain; charset=UTF-8 and the text, converted from the caller's ANSI
//                                           code page, as the body
// Nothing of it goes into the address, so no proxy or server log that keeps addresses keeps
// the PIN. The gateway answers 202 when it has taken the message ("0: Accepted for delivery",
// or "3: Queued for later delivery"); any other answer fails the transaction.
//
// Stages: connecting until the connection (to the proxy, when there is one) stands and the
// request's head is out; logging in until the gateway's answer on the credentials has come
// back (the same answer also says whether it took the message); sending while the answer is
// read and an accepted message goes into the account's history, with the answer.
//
// The gateway keeps no history that it hands out, so a fetch reads the library's own store,
// which holds every message that a gateway of ours accepted.
#include "telvora/http_gateway.h"
#include "telvora/http_post.h"
#include "telvora/phone_number.h"
#include "telvora/secret.h"
#include "telvora/sms_text.h"
#include "win/text.h"

namespace telvora {
namespace {

constexpr long accepted = 202;

// A PIN that fits in a header: printable ASCII, nothing that could end the line.
bool isHeaderSafe(const std::string& text) {
    for (char c : text)
        if (c < 0x20 || c > 0x7e)
            return false;
    return true;
}

// The gateway's answer as one line of the history: its first line, in the ANSI code page.
std::string answerLine(const std::string& body) {
    std::string line = win::ansiFromUtf8(body.substr(0, body.find_first_of("\r\n")));
    if (line.size() > 200)
        line.resize(200);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < ' ')
            c = ' ';
    return line;
}

} // namespace

HttpGateway::HttpGateway(std::wstring url, std::string caDer, HistoryBacklog& backlog)
    : url_(std::move(url)), caDer_(std::move(caDer)), backlog_(backlog),
      store_(HistoryStore::defaultFolder()) {}

bool HttpGateway::send(const Message& message, const Proxy& proxy, Stages& stages) {
    stages.enter(Connecting);
    auto own = normalizedPhoneNumber(message.ownNumber);
    auto to = normalizedPhoneNumber(message.destination);
    if (!own || !to) {
        stages.explain(L"the own number or the destination is not a phone number");
        return false;
    }
    if (!isHeaderSafe(message.pin)) {
        stages.explain(L"the PIN holds characters that cannot be sent");
        return false;
    }
    SmsText text = smsText(message.text);

    HttpRequest request;
    request.url = win::utf8FromUtf16(url_);
    request.caDer = caDer_;
    request.deadline = stages.workDeadline();
    request.headers = "X-Kannel-Username: " + *own + "\r\nX-Kannel-Password: " + message.pin +
                      "\r\nX-Kannel-From: " + *own + "\r\nX-Kannel-To: " + *to + "\r\n" +
                      (text.needsUcs2 ? "X-Kannel-Coding: 2\r\n" : "") +
                      "Content-Type: text/plain; charset=UTF-8\r\n";
    request.body = std::move(text.utf8);

    // Each stage moves the bar to its start as it begins; the exchange has no finer steps.
    std::wstring problem;
    auto answer = post(
        request, proxy,
        {.connected = [&] { stages.enter(LoggingIn); }, .answered = [&] { stages.enter(Working); }},
        problem);
    wipe(request.headers); // they hold the PIN
    if (!answer) {
        stages.explain(problem);
        return false;
    }
    if (answer->status != accepted) {
        std::wstring line = win::utf16FromAnsi(answerLine(answer->body));
        // Through a proxy, 407 is the proxy's refusal of the credentials; some proxies say 401.
        bool proxyRefused =
            proxy.used && (answer->status == 407 || (answer->status == 401 && proxy.authorized));
        stages.explain(proxyRefused ? L"the proxy refused the user name or password (" +
                                          std::to_wstring(answer->status) + L")"
                                    : L"the gateway answered " + std::to_wstring(answer->status) +
                                          (line.empty() ? L"" : L": " + line));
        return false;
    }

    SYSTEMTIME now;
    GetLocalTime(&now);
    // The message has gone: a history that cannot be written now does not undo that; the
    // line is kept and written later. The wait for another writer of the history ends with
    // the transaction's time, as the exchange did.
    backlog_.record(store_, *own,
                    historyLine(now, Direction::Sent, *to, message.text) + "  [" +
                        answerLine(answer->body) + "]",
                    stages.workDeadline());
    return true;
}

bool HttpGateway::fetchHistory(const Message& message, const Proxy&, Stages& stages,
                               std::string& history) {
    stages.enter(Connecting);
    auto own = normalizedPhoneNumber(message.ownNumber);
    if (!own)
        return false;
    stages.enter(LoggingIn);
    stages.enter(Working);
    return store_.read(*own, history);
}

} // namespace telvora
