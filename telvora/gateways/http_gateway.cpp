// A send goes to each number of the destination (telvora/recipients.h) as one request for each
// SMS the text takes (kannel_request.h). Every number is checked before the first request goes.
// Any answer but 202 refuses that number.
//
// The library splits a long text itself (api/sms_parts.h): a gateway left to split it may cut
// it to what the account allows and still answer "Accepted", while each part sent on its own
// arrives whole. All parts go within the transaction's one deadline; the transaction succeeds
// only when every part reached every number. When one is refused, the parts after it are not
// sent to that number and those before it, which went, are not sent again: the history and the
// about display say how many of how many went. The other numbers get the message all the same;
// the about display says which numbers got it and which did not, and the history has a line
// for each number that got it (or a part of it, or may have): send_lines.h.
//
// Lanes (lanes.h): the numbers go side by side, over up to mostConnections connections at once
// (each kept for all the requests of its lane: telvora/http/kept_connection.h), each number's parts
// in order on one of them. An exchange that gets no answer at all (no connection, the
// deadline, a connection closed under a request) stops the whole send: no lane starts another
// request, as the numbers after it would fare no better. A part whose request went out with no
// answer may have gone: it is counted as neither sent nor not sent (deliveries.h).
//
// Stages (send_progress.h): connecting until a connection (to the proxy, when there is one)
// stands and a request's head is going out; logging in until the gateway's first answer on the
// credentials has come back (the same answer also says whether it took the message, or its
// first part); sending while the other parts go (the bar follows the requests answered).
//
// The gateway keeps no history that it hands out, so a fetch reads the library's own store,
// which holds every message that a gateway of ours accepted (in UTF-8, history_text.h).
#include "telvora/gateways/http_gateway.h"
#include "telvora/gateways/deliveries.h"
#include "telvora/gateways/gateway_answer.h"
#include "telvora/gateways/kannel_request.h"
#include "telvora/gateways/lanes.h"
#include "telvora/gateways/outgoing.h"
#include "telvora/gateways/send_lines.h"
#include "telvora/gateways/send_progress.h"
#include "telvora/http/kept_connection.h"
#include "win/text.h"

namespace telvora {
namespace {

// One send's requests to every number, over the lanes: what the lanes share, and what each
// lane does.
class LanesOfASend {
  public:
    LanesOfASend(const KannelRequests& requests, std::vector<Delivery>& deliveries,
                 const Proxy& proxy, const std::vector<std::string>& cas, Stages& stages)
        : requests_(requests), deliveries_(deliveries), proxy_(proxy), cas_(cas),
          deadline_(stages.workDeadline()), queue_(deliveries.size(), HttpGateway::mostConnections),
          progress_(stages, deliveries.size() * requests.partCount()) {}

    void run() {
        runLanes(queue_, [this](size_t lane) { runLane(lane); });
    }

  private:
    // One lane: a connection of its own, and the numbers that the queue hands it.
    void runLane(size_t lane) noexcept {
        Delivery* current = nullptr;
        try {
            KeptConnection connection(proxy_, cas_);
            const HttpSteps steps{.connected = [this] { progress_.connected(); },
                                  .answered = [this] { progress_.answered(); }};
            for (auto next = queue_.first(lane); next; next = queue_.next()) {
                current = &deliveries_[*next];
                sendTo(*current, connection, steps);
                current = nullptr;
            }
        } catch (...) {
            // Out of memory, before a request went (an exchange fails without throwing).
            if (current && current->problem.empty())
                current->problem = L"the library ran out of memory";
            queue_.stop();
        }
    }

    // One number's parts, one after the other on the lane's connection.
    void sendTo(Delivery& delivery, KeptConnection& connection, const HttpSteps& steps) {
        for (size_t part = 0; part < requests_.partCount() && !queue_.stopped(); ++part) {
            HttpRequest request;
            requests_.fill(request, delivery.number, part, deadline_);
            HttpFailure failure;
            auto answer = connection.post(request, steps, failure);
            if (!answer) {
                delivery.problem = failure.problem;
                delivery.inDoubt = failure.mayHaveGone;
                queue_.stop();
                return;
            }
            progress_.requestDone();
            if (answer->status != acceptedStatus) {
                delivery.problem = refusal(*answer, proxy_);
                return; // this number gets no more; the next one goes on
            }
            delivery.lastAccepted = answerLine(answer->body);
            ++delivery.went;
        }
    }

    const KannelRequests& requests_;
    std::vector<Delivery>& deliveries_;
    const Proxy& proxy_;
    const std::vector<std::string>& cas_;
    const ULONGLONG deadline_;
    LaneQueue queue_;
    SendProgress progress_;
};

} // namespace

HttpGateway::HttpGateway(std::wstring url, std::vector<std::string> cas, HistoryBacklog& backlog)
    : url_(std::move(url)), cas_(std::move(cas)), backlog_(backlog),
      store_(HistoryStore::defaultFolder()) {}

bool HttpGateway::send(const Message& message, const Proxy& proxy, Stages& stages) {
    stages.enter(api::Status::Connecting);
    auto own = ownAccount(message, stages);
    if (!own)
        return false;
    // Every number and the text's length are checked before the first request: a bad one
    // sends nothing.
    auto out = outgoingOf(message, stages);
    if (!out)
        return false;
    if (std::wstring problem = pinProblem(message.pin); !problem.empty()) {
        stages.explain(problem);
        return false;
    }
    const KannelRequests requests(win::utf8FromUtf16(url_), *own, message.pin, out->text);
    const size_t count = requests.partCount();
    SendLines lines(store_, backlog_, *own, out->recipients.numbers, out->text.utf8(),
                    stages.workDeadline());
    std::vector<Delivery> deliveries = deliveriesTo(out->recipients.numbers);
    LanesOfASend(requests, deliveries, proxy, cas_, stages).run();
    lines.settle(deliveries, count, stages.workDeadline() + Stages::closingMs);
    return sendSucceeded(deliveries, count, stages);
}

bool HttpGateway::fetchHistory(const Message& message, const Proxy&, Stages& stages,
                               std::string& history) {
    return fetchStoredHistory(store_, message, stages, history);
}

} // namespace telvora
