// A send goes to each number of the destination (telvora/recipients.h) as one submit_sm for
// each SMS the text takes (smpp_parts.h), all of them on one connection and one bind. Every
// number, the text and the login are checked before anything goes.
//
// The session (telvora/smpp/session.h) keeps up to the window's requests in flight, each
// number's parts in order, and says for each number how many of its parts the gateway took,
// and which one may have gone (sent, and no answer before the connection ended or the deadline
// came): the same Delivery as the HTTP gateway's, so the history and the about display say who
// got what in the same words (deliveries.h, send_lines.h). A refusal stops its number; the
// others still get the message. A failure before the first submit_sm (the connection, the
// proxy's tunnel, the certificate, the login) sends nothing, and the about display says why.
//
// Stages: connecting until the connection (TCP, the proxy's tunnel, TLS) stands and the bind
// goes; logging in until the gateway takes the bind; sending while the parts go, the bar
// following the parts answered. The PIN goes only over a connection whose certificate passed
// (telvora/http/stream_connection.h).
//
// A bind that the library kept from the transaction before (smpp_binding.h), with the same
// address, login and proxy, is taken over by a send: it goes at once, its stages passed
// through. At the end the bind goes back to the library, which keeps it for stay-bound minutes
// or unbinds it at once.
//
// The gateway keeps no history that it hands out, so a fetch reads the library's own store; it
// binds first, for what the gateway kept for the account: receipts and replies come after a
// bind.
#include "telvora/gateways/smpp_gateway.h"
#include "telvora/gateways/deliveries.h"
#include "telvora/gateways/delivery_recorder.h"
#include "telvora/gateways/outgoing.h"
#include "telvora/gateways/send_lines.h"
#include "telvora/gateways/send_progress.h"
#include "telvora/gateways/smpp_parts.h"
#include "telvora/gateways/smpp_transport.h"
#include "telvora/http/url.h"
#include "telvora/secret.h"
#include "telvora/smpp/command_status.h"
#include "telvora/smpp/session.h"
#include "win/text.h"

namespace telvora {
namespace {

std::optional<StreamAddress> readAddress(const std::wstring& url) {
    auto ascii = asciiUrl(win::utf8FromUtf16(url));
    auto parts = ascii ? parseUrl(*ascii) : std::nullopt;
    if (!parts || parts->port.empty())
        return std::nullopt;
    unsigned long port = std::stoul(parts->port);
    if (port == 0 || port > 0xFFFF)
        return std::nullopt;
    return StreamAddress{
        .host = parts->host, .port = static_cast<uint16_t>(port), .tls = parts->scheme == "smpps"};
}

std::optional<StreamAddress> addressOf(const std::wstring& url, const Stages& stages) {
    auto address = readAddress(url);
    if (!address)
        stages.explain(L"the gateway's address cannot be read");
    return address;
}

void takeOutcomes(const std::vector<smpp::NumberOutcome>& outcomes,
                  std::vector<Delivery>& deliveries) {
    for (size_t i = 0; i < outcomes.size() && i < deliveries.size(); ++i) {
        const smpp::NumberOutcome& outcome = outcomes[i];
        Delivery& delivery = deliveries[i];
        delivery.went = outcome.went;
        delivery.inDoubt = outcome.inDoubt;
        delivery.doubtful = outcome.doubtful;
        delivery.problem = win::utf16FromUtf8(outcome.problem);
        if (!outcome.lastAccepted.empty())
            delivery.lastAccepted = "message id " + outcome.lastAccepted;
        delivery.partIds = outcome.messageIds;
    }
}

// Each number's message as far as the send has gone: what a receipt that comes meanwhile is
// matched against.
std::vector<SentMessage> sentSoFar(const std::vector<smpp::NumberOutcome>& outcomes,
                                   const std::string& text) {
    std::vector<SentMessage> sent;
    for (const smpp::NumberOutcome& outcome : outcomes)
        sent.push_back({.number = outcome.number, .text = text, .partIds = outcome.messageIds});
    return sent;
}

size_t partsOf(const std::vector<smpp::Recipient>& recipients) {
    size_t parts = 0;
    for (const smpp::Recipient& recipient : recipients)
        parts += recipient.parts.size();
    return parts;
}

// The send's events go with the send: what the session reads after it, before the library's
// listener has it, goes to the recorder all the same.
struct SendEvents {
    smpp::Session& session;
    DeliveryRecorder& recorder;
    ~SendEvents() {
        session.setEvents(
            {.delivered = [&r = recorder](const std::vector<smpp::Delivered>& arrived) {
                r.take(arrived, GetTickCount64(), HistoryStore::noDeadline);
            }});
    }
};

// A link not taken over bound: its connection (TCP, the proxy's tunnel, TLS) and its bind, by
// deadline. Empty, or why not.
std::wstring connectAndBind(SmppLink& link, const StreamAddress& address, const smpp::Login& login,
                            ULONGLONG deadline) {
    if (!link.connection.open(address, deadline))
        return link.connection.problem();
    if (auto refused = link.session.bind(login, deadline))
        return win::utf16FromUtf8(*refused);
    GetLocalTime(&link.boundAt);
    return {};
}

// What a send hands to the session: the parts, the window, the text the receipts name.
struct Sending {
    const std::vector<smpp::Recipient>& recipients;
    size_t window;
    const std::string& text; // UTF-8
};

// One send over the link's connection and bind, made now unless the link was taken over bound:
// what each number got goes into deliveries; the receipts and replies that come meanwhile go
// into the history. Empty, or why nothing went.
std::wstring exchange(SmppLink& link, bool taken, const StreamAddress& address,
                      const smpp::Login& login, const Sending& sending, const HistoryStore& store,
                      const std::string& own, Stages& stages, std::vector<Delivery>& deliveries) {
    const ULONGLONG deadline = stages.workDeadline();
    SendProgress progress(stages, partsOf(sending.recipients));
    const TickClock& clock = link.clock;
    smpp::Session& session = link.session;
    DeliveryRecorder& recorder = link.recorderFor(store.folder(), own);
    const SendEvents events{session, recorder};
    // A receipt may come before the answer that gives its message id: the recorder holds it
    // while parts are in flight.
    auto followSend = [&] {
        if (const smpp::SubmitWindow* window = session.sending())
            recorder.setRunning(sentSoFar(window->outcomes(), sending.text), window->flying() > 0,
                                deadline);
    };
    session.setEvents({.bindSent = [&] { progress.connected(); },
                       .bound = [&] { progress.answered(); },
                       .partSettled =
                           [&] {
                               progress.requestDone();
                               followSend();
                           },
                       .delivered =
                           [&](const std::vector<smpp::Delivered>& arrived) {
                               followSend();
                               recorder.take(arrived, clock.now(), deadline);
                           }});
    if (taken) {
        progress.connected();
        progress.answered();
    } else if (std::wstring failure = connectAndBind(link, address, login, deadline);
               !failure.empty()) {
        return failure;
    }
    const auto outcomes = session.submit(sending.recipients, sending.window, deadline);
    recorder.setRunning(sentSoFar(outcomes, sending.text), false, deadline);
    takeOutcomes(outcomes, deliveries);
    return {};
}

// What a fetch waits at most after its bind for the receipts and replies the gateway pushes then.
constexpr ULONGLONG pushWaitMs = 2000;

// A fetch over the link, bound now unless it was taken over bound: what the gateway kept for
// the account comes after a bind, and what is on its way on a kept one, before the answer to an
// enquire_link sent now, which is waited for pushWaitMs at most. Empty, or why the bind failed.
std::wstring listenForPushed(SmppLink& link, bool taken, const StreamAddress& address,
                             const smpp::Login& login, const HistoryStore& store,
                             const std::string& own, Stages& stages) {
    const ULONGLONG deadline = stages.workDeadline();
    smpp::Session& session = link.session;
    DeliveryRecorder& recorder = link.recorderFor(store.folder(), own);
    const SendEvents events{session, recorder};
    session.setEvents({.bindSent = [&] { stages.enter(api::Status::LoggingIn); },
                       .delivered =
                           [&](const std::vector<smpp::Delivered>& arrived) {
                               recorder.take(arrived, link.clock.now(), deadline);
                           }});
    if (taken) {
        stages.enter(api::Status::LoggingIn);
    } else if (std::wstring failure = connectAndBind(link, address, login, deadline);
               !failure.empty()) {
        return failure;
    }
    stages.enter(api::Status::Working);
    session.enquireLink(std::min(deadline, GetTickCount64() + pushWaitMs));
    return {};
}

} // namespace

std::optional<SmppGateway::Login>
SmppGateway::loginOf(const Message& message, const std::string& own, const Stages& stages) const {
    Login login{{.systemId = settings_.systemId.empty() ? own : settings_.systemId,
                 .password = message.pin,
                 .systemType = settings_.systemType}};
    if (auto problem = smpp::loginProblem(login.login)) {
        stages.explain(win::utf16FromUtf8(*problem));
        return std::nullopt;
    }
    return login;
}

SmppGateway::SmppGateway(std::wstring url, std::vector<std::string> cas, SmppSettings settings,
                         HistoryBacklog& backlog, SmppBinding* binding)
    : url_(std::move(url)), cas_(std::move(cas)), settings_(std::move(settings)), backlog_(backlog),
      binding_(binding), store_(HistoryStore::defaultFolder()) {}

bool SmppGateway::send(const Message& message, const Proxy& proxy, Stages& stages) {
    stages.enter(api::Status::Connecting);
    auto own = ownAccount(message, stages);
    if (!own)
        return false;
    auto out = outgoingOf(message, stages);
    if (!out)
        return false;
    auto login = loginOf(message, *own, stages);
    auto address = login ? addressOf(url_, stages) : std::nullopt;
    if (!address)
        return false;
    const auto recipients = smppRecipients(*own, out->recipients.numbers, out->text);
    const size_t count = out->text.partCount();
    SendLines lines(store_, backlog_, *own, out->recipients.numbers, out->text.utf8(),
                    stages.workDeadline());
    std::vector<Delivery> deliveries = deliveriesTo(out->recipients.numbers);
    const ULONGLONG deadline = stages.workDeadline();
    auto [link, taken] = linkFor(*address, login->login, proxy, deadline);
    const std::string text = out->text.utf8();
    std::wstring failure =
        exchange(*link, taken, *address, login->login, {recipients, settings_.window, text}, store_,
                 *own, stages, deliveries);
    giveBack(std::move(link), deadline);
    lines.settle(deliveries, count, stages.deadline());

    if (!failure.empty()) {
        stages.explain(failure);
        return false;
    }
    return sendSucceeded(deliveries, count, stages);
}

// The library's kept bind when it has one for this login, else a new link to bind.
std::pair<std::unique_ptr<SmppLink>, bool> SmppGateway::linkFor(const StreamAddress& address,
                                                                const smpp::Login& login,
                                                                const Proxy& proxy,
                                                                ULONGLONG until) {
    BindingKey key = bindingKey(address, cas_, login, proxy);
    std::unique_ptr<SmppLink> link = binding_ ? binding_->take(key, until) : nullptr;
    const bool taken = link != nullptr;
    if (!link)
        link = binding_ ? binding_->newLink(proxy, cas_)
                        : std::make_unique<SmppLink>(proxy, cas_, nullptr);
    link->key = std::move(key);
    return {std::move(link), taken};
}

// To the library, which keeps the bind for stay-bound minutes or unbinds it; without one, the
// bind ends here.
void SmppGateway::giveBack(std::unique_ptr<SmppLink> link, ULONGLONG until) {
    if (!binding_) {
        if (link->history)
            link->history->recorder.finish(until);
        link->session.unbind(until);
        return;
    }
    ListenerDeliveries deliveries = recordedBy(*link);
    binding_->keep(std::move(link), settings_.stayBoundMinutes * 60000, std::move(deliveries),
                   until);
}

// What the gateway kept for the account (receipts, replies) is recorded before the history is
// read.
bool SmppGateway::fetchHistory(const Message& message, const Proxy& proxy, Stages& stages,
                               std::string& history) {
    stages.enter(api::Status::Connecting);
    auto own = ownAccount(message, stages);
    if (!own)
        return false;
    auto login = loginOf(message, *own, stages);
    auto address = login ? addressOf(url_, stages) : std::nullopt;
    if (!address)
        return false;
    const ULONGLONG deadline = stages.workDeadline();
    auto [link, taken] = linkFor(*address, login->login, proxy, deadline);
    std::wstring failure =
        listenForPushed(*link, taken, *address, login->login, store_, *own, stages);
    giveBack(std::move(link), deadline);
    if (!failure.empty()) {
        stages.explain(failure);
        return false;
    }
    return readHistoryForCaller(store_, *own, stages, history);
}

} // namespace telvora
