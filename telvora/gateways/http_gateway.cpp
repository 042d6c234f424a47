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
// only when every part reached every number. When one is refused, the parts after it are not
// sent to that number and those before it, which went, are not sent again: the history and the
// about display say how many of how many went. The other numbers get the message all the same;
// the about display says which numbers got it and which did not, and the history has a line
// for each number that got it (or a part of it, or may have). That line is written before the
// first request, marked as being sent (telvora/store/history_pending.h), and the outcome's line
// replaces it; a number that got nothing loses its line again.
//
// Lanes: the numbers go side by side, over up to mostConnections connections at once (each kept for
// all the requests of its lane: telvora/http/http_post.h), each number's parts in order on one
// of them. A lane takes the next number of the list when it is done with one. An exchange that
// gets no answer at all (no connection, the deadline, a connection closed under a request) stops
// the whole send: no lane starts another request, as the numbers after it would fare no better.
// A part whose request went out with no answer may have gone: it is counted as neither sent nor
// not sent (deliveries.h).
//
// Stages: connecting until a connection (to the proxy, when there is one) stands and a
// request's head is going out; logging in until the gateway's first answer on the credentials
// has come back (the same answer also says whether it took the message, or its first part);
// sending while the other parts go (the bar follows the requests answered), and the accepted
// message goes into the account's history, with the answer and the number of SMS it took.
// The stages and the caller's progress bar are moved by one lane at a time.
//
// The gateway keeps no history that it hands out, so a fetch reads the library's own store,
// which holds every message that a gateway of ours accepted (in UTF-8, history_text.h).
#include "telvora/gateways/http_gateway.h"
#include "telvora/gateways/deliveries.h"
#include "telvora/gateways/gateway_answer.h"
#include "telvora/store/history_pending.h"
#include "telvora/http/http_post.h"
#include "telvora/phone_number.h"
#include "telvora/gateways/outgoing.h"
#include "telvora/secret.h"
#include "win/text.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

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

// Why the gateway (or the proxy, through which the request went) did not take a part, in words
// for the about display.
std::wstring refusal(const HttpAnswer& answer, const Proxy& proxy) {
    std::wstring line = win::utf16FromUtf8(answerLine(answer.body));
    // Through a proxy, 407 is the proxy's refusal of the credentials; some proxies say 401.
    bool proxyRefused =
        proxy.used && (answer.status == 407 || (answer.status == 401 && proxy.authorized));
    if (proxyRefused)
        return L"the proxy refused the user name or password (" + std::to_wstring(answer.status) +
               L")";
    return L"the gateway answered " + std::to_wstring(answer.status) +
           (line.empty() ? L"" : L": " + line);
}

// What the lanes of one send share, under one lock: which number is next, whether the send has
// stopped, and the stages (which, like the caller's progress bar, are not made for threads).
// Each lane begins with a number of its own (lane k with the k-th of the list), so that every
// lane opens its connection at once; then each takes the next number left.
class SharedSend {
  public:
    SharedSend(size_t numbers, size_t lanes, size_t requests, Stages& stages)
        : numbers_(numbers), requests_(requests), stages_(stages), next_(lanes) {
        orphans_.reserve(lanes);
    }

    // A lane's first number; nothing when the send has stopped.
    std::optional<size_t> firstNumber(size_t lane) {
        std::lock_guard hold(lock_);
        if (stopped_)
            return std::nullopt;
        return lane;
    }
    // The next number for a lane to send to (its place in the list), or nothing when every
    // number is taken or the send has stopped.
    std::optional<size_t> nextNumber() {
        std::lock_guard hold(lock_);
        if (stopped_)
            return std::nullopt;
        if (!orphans_.empty()) {
            size_t number = orphans_.back();
            orphans_.pop_back();
            return number;
        }
        if (next_ == numbers_)
            return std::nullopt;
        return next_++;
    }
    // A lane that could not start: its first number goes to the others.
    void laneDidNotStart(size_t lane) {
        std::lock_guard hold(lock_);
        orphans_.push_back(lane);
    }
    bool stopped() {
        std::lock_guard hold(lock_);
        return stopped_;
    }
    void stop() {
        std::lock_guard hold(lock_);
        stopped_ = true;
    }

    // The first connection that stands: logging in.
    void connected() {
        std::lock_guard hold(lock_);
        if (!loggedIn_) {
            loggedIn_ = true;
            stages_.enter(api::Status::LoggingIn);
        }
    }
    // The first answer: sending.
    void answered() {
        std::lock_guard hold(lock_);
        if (!working_)
            working_.emplace(stages_.enter(api::Status::Working));
    }
    // One more request answered: the bar moves on.
    void requestDone() {
        std::lock_guard hold(lock_);
        ++done_;
        if (working_)
            working_->at(static_cast<int>(done_ * 100 / requests_));
    }

  private:
    std::mutex lock_;
    const size_t numbers_;
    const size_t requests_;
    Stages& stages_;
    size_t next_;
    std::vector<size_t> orphans_;
    bool stopped_ = false;
    bool loggedIn_ = false;
    std::optional<StageProgress> working_;
    size_t done_ = 0;
};

} // namespace

HttpGateway::HttpGateway(std::wstring url, std::vector<std::string> cas, HistoryBacklog& backlog)
    : url_(std::move(url)), cas_(std::move(cas)), backlog_(backlog),
      store_(HistoryStore::defaultFolder()) {}

bool HttpGateway::send(const Message& message, const Proxy& proxy, Stages& stages) {
    stages.enter(api::Status::Connecting);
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
    // sent: a send cut off by the process's end still shows. Its outcome replaces it, and a
    // number that got nothing loses it again, also in the time kept for ending the transaction
    // (a send cut off by the deadline gets there when the deadline has passed).
    std::vector<PendingLine> pending =
        writePendingLines(store_, *own, recipients.numbers, text.utf8(), stages.workDeadline());
    const ULONGLONG settleBy = stages.workDeadline() + Stages::closingMs;

    // The lanes: this thread is the first; the others are threads of their own, joined here.
    // A lane that cannot start leaves the numbers to those that did.
    std::vector<Delivery> deliveries;
    for (const std::string& to : recipients.numbers)
        deliveries.push_back({.number = to});
    const size_t lanes = std::min(mostConnections, deliveries.size());
    SharedSend shared(deliveries.size(), lanes, deliveries.size() * count, stages);
    const std::string url = win::utf8FromUtf16(url_);
    // One number's parts, one after the other on the lane's connection.
    auto sendTo = [&](Delivery& delivery, HttpConnection& connection, const HttpSteps& steps) {
        for (size_t part = 0; part < count && !shared.stopped(); ++part) {
            HttpRequest request;
            request.url = url;
            request.deadline = stages.workDeadline();
            request.headers = account + "X-Kannel-To: " + delivery.number + "\r\n";
            if (count > 1)
                request.headers +=
                    "X-Kannel-UDH: " + concatenationHeader(reference, count, part + 1) + "\r\n";
            request.body = count > 1 ? text.partUtf8(part) : text.utf8();
            HttpFailure failure;
            auto answer = connection.post(request, steps, failure);
            if (!answer) {
                delivery.problem = failure.problem;
                delivery.inDoubt = failure.mayHaveGone;
                shared.stop();
                return;
            }
            shared.requestDone();
            if (answer->status != accepted) {
                delivery.problem = refusal(*answer, proxy);
                return; // this number gets no more; the next one goes on
            }
            delivery.lastAccepted = answerLine(answer->body);
            ++delivery.went;
        }
    };
    auto lane = [&](size_t index) noexcept {
        Delivery* current = nullptr;
        try {
            HttpConnection connection(proxy, cas_);
            const HttpSteps steps{.connected = [&] { shared.connected(); },
                                  .answered = [&] { shared.answered(); }};
            for (auto next = shared.firstNumber(index); next; next = shared.nextNumber()) {
                current = &deliveries[*next];
                sendTo(*current, connection, steps);
                current = nullptr;
            }
        } catch (...) {
            // Out of memory, before a request went (an exchange fails without throwing).
            if (current && current->problem.empty())
                current->problem = L"the library ran out of memory";
            shared.stop();
        }
    };
    std::vector<std::thread> others;
    for (size_t i = 1; i < lanes; ++i) {
        try {
            others.emplace_back(lane, i);
        } catch (...) { // no thread, or no room for one: the lanes that run take its numbers
            shared.laneDidNotStart(i);
        }
    }
    lane(0);
    for (std::thread& other : others)
        other.join();
    wipe(account);

    // Every number that got the message, a part of it, or may have, gets its line, in the
    // order of the list. What went has gone: a history that cannot be written now does not undo
    // it; the line is kept and written later. The wait for another writer of the history may use
    // the time kept for ending the transaction: a send cut off by its deadline gets here with
    // its own time gone, and other programs' sends cut off at the same moment write theirs too.
    SYSTEMTIME now;
    GetLocalTime(&now);
    for (size_t i = 0; i < deliveries.size(); ++i) {
        const Delivery& delivery = deliveries[i];
        PendingLine& line = pending[i];
        if (auto note = historyNote(delivery, count)) {
            const std::string& answer =
                delivery.lastAccepted.empty() ? std::string("no answer") : delivery.lastAccepted;
            backlog_.record(store_, *own,
                            historyLine(now, Direction::Sent, delivery.number, text.utf8()) +
                                "  [" + answer + "]  [" + *note + "]",
                            settleBy, std::move(line));
        }
        backlog_.withdraw(std::move(line), settleBy); // nothing went (unless settled above)
    }

    if (std::all_of(deliveries.begin(), deliveries.end(),
                    [&](const Delivery& d) { return d.went == count; }))
        return true;
    stages.explain(sendFailure(deliveries, count));
    return false;
}

bool HttpGateway::fetchHistory(const Message& message, const Proxy&, Stages& stages,
                               std::string& history) {
    stages.enter(api::Status::Connecting);
    auto own = normalizedPhoneNumber(message.ownNumber);
    if (!own) {
        stages.explain(L"the own number is not a phone number");
        return false;
    }
    stages.enter(api::Status::LoggingIn);
    stages.enter(api::Status::Working);
    return readHistoryForCaller(store_, *own, stages, history);
}

} // namespace telvora
