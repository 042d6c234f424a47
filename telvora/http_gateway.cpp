// A send is one POST to the gateway's send address for each SMS the text takes, to each number
// of the destination (telvora/recipients.h):
//   X-Kannel-Username, X-Kannel-Password   the own number (as the account's name) and the PIN
//   X-Kannel-From, X-Kannel-To              the own number and one number of the destination
//   X-Kannel-Coding: 2                      for a text outside the GSM 7-bit alphabet (UCS-2);
//                                           0 (GSM 7-bit) for the parts of a longer GSM text
//   X-Kannel-UDH: 050003RRTTNN              only for a text longer than one SMS: the
//                                           concatenation header of part NN of TT, reference
//                                           RR (hex), by which the phone joins the parts
//   Content-Type: text/plain; charset=UTF-8 and the text (of the part), converted from the
//                                           caller's ANSI code page, as the body
// The gateway would take several numbers in one X-Kannel-To, but it quietly leaves out what is
// not a number and answers for all of them at once; one number a request lets the answers say
// exactly who got the message. Every number is checked before the first request goes.
// Nothing of it goes into the address, so no proxy or server log that keeps addresses keeps
// the PIN. The gateway answers 202 when it has taken the message ("0: Accepted for delivery",
// or "3: Queued for later delivery"); any other answer fails the transaction.
//
// The library splits a long text itself (api/sms_parts.h): a gateway left to split it may cut
// it to what the account allows and still answer "Accepted", while each part sent on its own
// arrives whole. All parts go within the transaction's one deadline; the transaction succeeds
// only when every part was taken. When one is refused, the parts after it are not sent and
// those before it, which went, are not sent again: the history and the about display say how
// many of how many went. Then the next number gets the message all the same; the about display
// says which numbers got it and which did not, and the history has a line for each number
// that got it (or a part of it). That line is written before the first request, marked as
// being sent (telvora/store/history_pending.h), and the outcome's line replaces it; a number
// that got nothing loses its line again.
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
#include "telvora/gateway_answer.h"
#include "telvora/store/history_pending.h"
#include "telvora/store/history_text.h"
#include "telvora/http/http_post.h"
#include "telvora/phone_number.h"
#include "telvora/outgoing.h"
#include "telvora/secret.h"
#include "win/text.h"

#include <algorithm>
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

// What went to one number: how many parts, the last answer (or why there was none).
struct Delivery {
    std::string number;
    size_t went = 0;
    std::optional<HttpAnswer> answer;
    std::wstring problem;
    std::string lastAccepted;
};

// Why a number did not get the whole message, in words for the about display.
std::wstring failure(const Delivery& delivery, size_t count, const Proxy& proxy) {
    const std::wstring parts = count > 1 ? L" (" + std::to_wstring(delivery.went) + L" of " +
                                               std::to_wstring(count) + L" parts went)"
                                         : L"";
    if (!delivery.answer)
        return delivery.problem + parts;
    const HttpAnswer& answer = *delivery.answer;
    std::wstring line = win::utf16FromUtf8(answerLine(answer.body));
    // Through a proxy, 407 is the proxy's refusal of the credentials; some proxies say 401.
    bool proxyRefused =
        proxy.used && (answer.status == 407 || (answer.status == 401 && proxy.authorized));
    return (proxyRefused ? L"the proxy refused the user name or password (" +
                               std::to_wstring(answer.status) + L")"
                         : L"the gateway answered " + std::to_wstring(answer.status) +
                               (line.empty() ? L"" : L": " + line)) +
           parts;
}

// Of a send to several numbers: which got the whole message and which did not (a part of it,
// or nothing).
std::wstring whoGotIt(const std::vector<std::string>& numbers,
                      const std::vector<Delivery>& deliveries, size_t count) {
    std::wstring got, missed;
    for (size_t i = 0; i < numbers.size(); ++i) {
        std::wstring& list = i < deliveries.size() && deliveries[i].went == count ? got : missed;
        list += (list.empty() ? L"" : L", ") + win::utf16FromUtf8(numbers[i]);
        if (i < deliveries.size() && deliveries[i].went > 0 && deliveries[i].went < count)
            list += L" (" + std::to_wstring(deliveries[i].went) + L" of " + std::to_wstring(count) +
                    L" parts)";
    }
    return L"Sent to: " + (got.empty() ? L"none" : got) + L". Not sent to: " + missed + L".";
}

} // namespace

HttpGateway::HttpGateway(std::wstring url, std::vector<std::string> cas, HistoryBacklog& backlog)
    : url_(std::move(url)), cas_(std::move(cas)), backlog_(backlog),
      store_(HistoryStore::defaultFolder()) {}

bool HttpGateway::send(const Message& message, const Proxy& proxy, Stages& stages) {
    stages.enter(Connecting);
    auto own = normalizedPhoneNumber(message.ownNumber);
    if (!own) {
        stages.explain(L"the own number is not a phone number");
        return false;
    }
    // Every number and the text's length are checked before the first request: a bad one
    // sends nothing.
    auto out = outgoingOf(message, stages);
    if (!out)
        return false;
    if (!isHeaderSafe(message.pin)) {
        stages.explain(L"the PIN holds characters that cannot be sent");
        return false;
    }
    const Recipients& recipients = out->recipients;
    const SmsText& text = out->text;
    const size_t count = text.partCount();
    const unsigned reference = nextReference();
    std::string account = "X-Kannel-Username: " + *own + "\r\nX-Kannel-Password: " + message.pin +
                          "\r\nX-Kannel-From: " + *own + "\r\n" +
                          "Content-Type: text/plain; charset=UTF-8\r\n";
    if (text.needsUcs2())
        account += "X-Kannel-Coding: 2\r\n";
    else if (count > 1)
        account += "X-Kannel-Coding: 0\r\n";

    // Each number's line is in the history before the first request goes, marked as being
    // sent, and its outcome replaces it: a send cut off by the process's end still shows.
    std::vector<PendingLine> pending =
        writePendingLines(store_, *own, recipients.numbers, text.utf8(), stages.workDeadline());

    // One number after the other, each with all its parts, so that each phone gets the whole
    // message and the answers say exactly who got what. A number refused goes on to the next
    // one; an exchange that got no answer at all (no connection, the deadline) ends the send,
    // as the numbers after it would fare no better.
    std::vector<Delivery> deliveries;
    for (const std::string& to : recipients.numbers) {
        Delivery& delivery = deliveries.emplace_back(Delivery{.number = to});
        PendingLine& line = pending[deliveries.size() - 1];
        for (size_t part = 0; part < count; ++part) {
            HttpRequest request;
            request.url = win::utf8FromUtf16(url_);
            request.caCertificates = cas_;
            request.deadline = stages.workDeadline();
            request.headers = account + "X-Kannel-To: " + to + "\r\n";
            if (count > 1)
                request.headers +=
                    "X-Kannel-UDH: " + concatenationHeader(reference, count, part + 1) + "\r\n";
            request.body = count > 1 ? text.partUtf8(part) : text.utf8();
            // Each stage moves the bar to its start as it begins; the exchange has no finer
            // steps. Everything after the first answer goes while sending.
            HttpSteps steps;
            if (deliveries.size() == 1 && part == 0)
                steps = {.connected = [&] { stages.enter(LoggingIn); },
                         .answered = [&] { stages.enter(Working); }};
            delivery.answer = post(request, proxy, steps, delivery.problem);
            wipe(request.headers); // they hold the PIN
            if (!delivery.answer || delivery.answer->status != accepted)
                break;
            delivery.lastAccepted = answerLine(delivery.answer->body);
            ++delivery.went;
        }
        if (delivery.went > 0) {
            SYSTEMTIME now;
            GetLocalTime(&now);
            // The message, or part of it, has gone: a history that cannot be written now does
            // not undo that; the line is kept and written later. The wait for another writer
            // of the history ends with the transaction's time, as the exchange did.
            std::string cost = delivery.went == count ? std::to_string(count) + " SMS"
                                                      : std::to_string(delivery.went) + " of " +
                                                            std::to_string(count) + " SMS went";
            backlog_.record(store_, *own,
                            historyLine(now, Direction::Sent, to, text.utf8()) + "  [" +
                                delivery.lastAccepted + "]  [" + cost + "]",
                            stages.workDeadline(), std::move(line));
        }
        line.withdraw(stages.workDeadline()); // nothing went (settled lines are empty)
        if (!delivery.answer)
            break;
    }
    for (PendingLine& untried : pending)
        untried.withdraw(stages.workDeadline());
    wipe(account);

    auto whole = [&](const Delivery& d) { return d.went == count; };
    if (deliveries.size() == recipients.numbers.size() &&
        std::all_of(deliveries.begin(), deliveries.end(), whole))
        return true;
    auto failed = std::find_if_not(deliveries.begin(), deliveries.end(), whole);
    std::wstring why = failure(*failed, count, proxy);
    if (recipients.numbers.size() > 1)
        why = L"to " + win::utf16FromUtf8(failed->number) + L": " + why + L". " +
              whoGotIt(recipients.numbers, deliveries, count);
    stages.explain(why);
    return false;
}

bool HttpGateway::fetchHistory(const Message& message, const Proxy&, Stages& stages,
                               std::string& history) {
    stages.enter(Connecting);
    auto own = normalizedPhoneNumber(message.ownNumber);
    if (!own) {
        stages.explain(L"the own number is not a phone number");
        return false;
    }
    stages.enter(LoggingIn);
    stages.enter(Working);
    if (!store_.read(*own, history)) {
        stages.explain(L"the history cannot be read");
        return false;
    }
    history = historyForCaller(history);
    return true;
}

} // namespace telvora
