// A send is one POST to the gateway's send address for each SMS the text takes:
//   X-Kannel-Username, X-Kannel-Password   the own number (as the account's name) and the PIN
//   X-Kannel-From, X-Kannel-To              the own number and the destination
//   X-Kannel-Coding: 2                      for a text outside the GSM 7-bit alphabet (UCS-2);
//                                           0 (GSM 7-bit) for the parts of a longer GSM text
//   X-Kannel-UDH: 050003RRTTNN              only for a text longer than one SMS: the
//                                           concatenation header of part NN of TT, reference
//                                           RR (hex), by which the phone joins the parts
//   Content-Type: text/plain; charset=UTF-8 and the text (of the part), converted from the
//                                           caller's ANSI code page, as the body
// Nothing of it goes into the address, so no proxy or server log that keeps addresses keeps
// the PIN. The gateway answers 202 when it has taken the message ("0: Accepted for delivery",
// or "3: Queued for later delivery"); any other answer fails the transaction.
//
// The library splits a long text itself (api/sms_parts.h): a gateway left to split it may cut
// it to what the account allows and still answer "Accepted", while each part sent on its own
// arrives whole. All parts go within the transaction's one deadline; the transaction succeeds
// only when every part was taken. When one is refused, the parts after it are not sent and
// those before it, which went, are not sent again: the history and the about display say how
// many of how many went.
//
// Stages: connecting until the connection (to the proxy, when there is one) stands and the
// request's head is out; logging in until the gateway's answer on the credentials has come
// back (the same answer also says whether it took the message, or its first part); sending
// while the other parts go, the answer is read and an accepted message goes into the
// account's history, with the answer and the number of SMS it took.
//
// The gateway keeps no history that it hands out, so a fetch reads the library's own store,
// which holds every message that a gateway of ours accepted (in UTF-8, history_text.h).
#include "telvora/http_gateway.h"
#include "telvora/history_text.h"
#include "telvora/http_post.h"
#include "telvora/phone_number.h"
#include "telvora/secret.h"
#include "telvora/sms_text.h"
#include "win/text.h"

#include <atomic>
#include <cstdio>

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

// The gateway's answer as one line of the history: its first line, in UTF-8 (as the gateway
// sent it), cut at a character's start so that the line stays valid UTF-8.
std::string answerLine(const std::string& body) {
    std::string line = body.substr(0, body.find_first_of("\r\n"));
    if (line.size() > 200) {
        size_t cut = 200;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        line.resize(cut);
    }
    for (char& c : line)
        if (static_cast<unsigned char>(c) < ' ')
            c = ' ';
    return line;
}

// The concatenation header of part number (from 1) of count, in hex: information element 00
// (8-bit reference), 3 bytes long.
std::string concatenationHeader(unsigned reference, size_t count, size_t number) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "050003%02X%02X%02X", reference & 0xFF,
                  static_cast<unsigned>(count), static_cast<unsigned>(number));
    return hex;
}

// A reference for each long message, so that a phone does not join the parts of two of them.
unsigned nextReference() {
    static std::atomic<unsigned> next{GetTickCount()};
    return next++ & 0xFF;
}

} // namespace

HttpGateway::HttpGateway(std::wstring url, std::vector<std::string> cas, HistoryBacklog& backlog)
    : url_(std::move(url)), cas_(std::move(cas)), backlog_(backlog),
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
    std::wstring tooLong = text.tooLong();
    if (!tooLong.empty()) {
        stages.explain(tooLong);
        return false;
    }
    const size_t count = text.partCount();
    const unsigned reference = nextReference();
    std::string account = "X-Kannel-Username: " + *own + "\r\nX-Kannel-Password: " + message.pin +
                          "\r\nX-Kannel-From: " + *own + "\r\nX-Kannel-To: " + *to + "\r\n" +
                          "Content-Type: text/plain; charset=UTF-8\r\n";

    // Each stage moves the bar to its start as it begins; the exchange has no finer steps. The
    // parts after the first all go while sending.
    std::wstring problem;
    std::optional<HttpAnswer> answer;
    std::string lastAccepted;
    size_t went = 0;
    for (size_t part = 0; part < count; ++part) {
        HttpRequest request;
        request.url = win::utf8FromUtf16(url_);
        request.caCertificates = cas_;
        request.deadline = stages.workDeadline();
        request.headers = account;
        if (text.needsUcs2())
            request.headers += "X-Kannel-Coding: 2\r\n";
        else if (count > 1)
            request.headers += "X-Kannel-Coding: 0\r\n";
        if (count > 1)
            request.headers +=
                "X-Kannel-UDH: " + concatenationHeader(reference, count, part + 1) + "\r\n";
        request.body = count > 1 ? text.partUtf8(part) : text.utf8();
        HttpSteps steps;
        if (part == 0)
            steps = {.connected = [&] { stages.enter(LoggingIn); },
                     .answered = [&] { stages.enter(Working); }};
        answer = post(request, proxy, steps, problem);
        wipe(request.headers); // they hold the PIN
        if (!answer || answer->status != accepted)
            break;
        lastAccepted = answerLine(answer->body);
        ++went;
    }
    wipe(account);
    const std::wstring parts = count > 1 ? L" (" + std::to_wstring(went) + L" of " +
                                               std::to_wstring(count) + L" parts went)"
                                         : L"";

    if (went > 0) {
        SYSTEMTIME now;
        GetLocalTime(&now);
        // The message, or part of it, has gone: a history that cannot be written now does not
        // undo that; the line is kept and written later. The wait for another writer of the
        // history ends with the transaction's time, as the exchange did.
        std::string cost =
            went == count ? std::to_string(count) + " SMS"
                          : std::to_string(went) + " of " + std::to_string(count) + " SMS went";
        backlog_.record(store_, *own,
                        historyLine(now, Direction::Sent, *to, text.utf8()) + "  [" + lastAccepted +
                            "]  [" + cost + "]",
                        stages.workDeadline());
    }
    if (went == count)
        return true;
    if (!answer) {
        stages.explain(problem + parts);
        return false;
    }
    std::wstring line = win::utf16FromUtf8(answerLine(answer->body));
    // Through a proxy, 407 is the proxy's refusal of the credentials; some proxies say 401.
    bool proxyRefused =
        proxy.used && (answer->status == 407 || (answer->status == 401 && proxy.authorized));
    stages.explain((proxyRefused ? L"the proxy refused the user name or password (" +
                                       std::to_wstring(answer->status) + L")"
                                 : L"the gateway answered " + std::to_wstring(answer->status) +
                                       (line.empty() ? L"" : L": " + line)) +
                   parts);
    return false;
}

bool HttpGateway::fetchHistory(const Message& message, const Proxy&, Stages& stages,
                               std::string& history) {
    stages.enter(Connecting);
    auto own = normalizedPhoneNumber(message.ownNumber);
    if (!own)
        return false;
    stages.enter(LoggingIn);
    stages.enter(Working);
    if (!store_.read(*own, history))
        return false;
    history = historyForCaller(history);
    return true;
}

} // namespace telvora
