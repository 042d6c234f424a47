// Every PDU the gateway sends is read by the one loop of readUntil(), whichever call runs: an
// answer is matched to our request by its sequence_number, a request is answered at once. A
// peer that answers a request never sent, or with the wrong command, can no longer be trusted
// to match answers to requests: the session ends there, and what it had not been told stays in
// doubt rather than counted as gone or not gone.
#include "telvora/smpp/session.h"
#include "telvora/smpp/command_status.h"
#include "telvora/smpp/decode.h"
#include "telvora/smpp/encode.h"
#include "telvora/secret.h"

#include <algorithm>

namespace telvora::smpp {
namespace {

constexpr std::uint32_t answerBit = 0x80000000;
constexpr std::uint32_t lastSequence = 0x7FFFFFFF;

// A copy of the login's PIN for the encoder, and the PDU that holds it: each wiped however the
// bind ends.
struct BindFields {
    BindTransceiver fields;
    ~BindFields() { wipe(fields.password); }
};
struct BindPdu {
    Octets octets;
    ~BindPdu() { wipe(octets); }
};

// The reading loop knows the send's window only while submit() runs, however it ends.
struct Forget {
    SubmitWindow*& window;
    ~Forget() { window = nullptr; }
};

// Why the parts cannot be sent, before any goes.
std::optional<std::string> submitProblem(const std::vector<Recipient>& recipients,
                                         std::size_t window) {
    if (window < 1 || window > Session::mostInFlight)
        return "the SMPP window of " + std::to_string(window) + " is not 1 to " +
               std::to_string(Session::mostInFlight);
    try {
        for (const Recipient& recipient : recipients)
            for (const SubmitSm& part : recipient.parts)
                (void)encodeSubmitSm(1, part);
    } catch (const EncodeError& refused) {
        return std::string("the SMS cannot be sent: ") + refused.what();
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> Session::bind(const Login& login, std::uint64_t until) {
    if (state_ != State::open)
        return ended_.value_or(bound() ? "the session is logged in already"
                                       : "the session is over");
    if (auto problem = loginProblem(login))
        return problem;
    until_ = until;
    if (!sendBind(login))
        return ended_;
    state_ = State::binding;
    if (events_.bindSent)
        events_.bindSent();
    while (state_ == State::binding) {
        if (clock_.now() >= until) {
            end("the gateway did not answer the login in time");
            break;
        }
        readUntil(until);
    }
    if (state_ != State::bound)
        return ended_;
    if (events_.bound)
        events_.bound();
    return std::nullopt;
}

std::vector<NumberOutcome> Session::submit(const std::vector<Recipient>& recipients,
                                           std::size_t window, std::uint64_t until) {
    SubmitWindow parts(recipients, window, until);
    if (auto problem = submitProblem(recipients, window)) {
        parts.stop(*problem, *problem);
        return parts.outcomes();
    }
    until_ = until;
    window_ = &parts;
    const Forget forget{window_};
    while (state_ == State::bound && !parts.done()) {
        if (!sendParts(parts) || parts.done())
            break;
        if (clock_.now() >= until) {
            parts.stop("the gateway did not answer in time", "the time ran out before it went");
            break;
        }
        readUntil(std::min(until, parts.nextDue().value_or(until)));
    }
    if (!parts.done()) {
        std::string why = ended_.value_or("the session is not logged in");
        parts.stop(why, why);
    }
    return parts.outcomes();
}

bool Session::enquireLink(std::uint64_t until) {
    if (state_ != State::bound)
        return false;
    until_ = until;
    const std::uint32_t sequence = takeSequence();
    if (!sendRequest(command::enquireLink, sequence, encodeEnquireLink(sequence)))
        return false;
    // A late answer is taken later as any answer is: it ends nothing.
    while (state_ == State::bound && awaiting_.count(sequence) != 0 && clock_.now() < until)
        if (!readUntil(until))
            break;
    return state_ == State::bound && awaiting_.count(sequence) == 0;
}

void Session::listen(std::uint64_t until) {
    if (state_ != State::bound)
        return;
    until_ = until;
    readUntil(until);
}

// The owner may answer after the call's time ran out while it kept the deliver_sm (a history
// file held by another program): the answer still gets its moment on the wire.
bool Session::answerDelivery(std::uint32_t sequence, std::uint32_t status) {
    if (unanswered_.erase(sequence) == 0 || state_ == State::closed)
        return false;
    const std::uint64_t until = until_;
    until_ = std::max(until_, clock_.now() + answerSendMs);
    const bool sent = sendPdu(encodeDeliverSmResp(sequence, status));
    until_ = until;
    return sent;
}

void Session::unbind(std::uint64_t until) {
    if (state_ != State::bound)
        return;
    until_ = until;
    std::uint32_t sequence = takeSequence();
    if (!sendRequest(command::unbind, sequence, encodeUnbind(sequence)))
        return;
    state_ = State::unbinding;
    const std::uint64_t by = std::min(until, clock_.now() + unbindWaitMs);
    while (state_ == State::unbinding && clock_.now() < by)
        readUntil(by);
    state_ = State::closed;
}

// 1 to 0x7FFFFFFF, as SMPP numbers requests, and round again.
std::uint32_t Session::takeSequence() {
    std::uint32_t sequence = nextSequence_;
    nextSequence_ = sequence == lastSequence ? 1 : sequence + 1;
    return sequence;
}

bool Session::sendPdu(const Octets& pdu) {
    if (auto failed = transport_.send(pdu, until_)) {
        end(*failed);
        return false;
    }
    return true;
}

bool Session::sendRequest(std::uint32_t command, std::uint32_t sequence, const Octets& pdu) {
    if (!sendPdu(pdu))
        return false;
    awaiting_[sequence] = command;
    return true;
}

bool Session::sendBind(const Login& login) {
    std::uint32_t sequence = takeSequence();
    BindPdu pdu;
    {
        BindFields bind{{login.systemId, login.password, login.systemType, {}}};
        pdu.octets = encodeBindTransceiver(sequence, bind.fields);
    }
    return sendRequest(command::bindTransceiver, sequence, pdu.octets);
}

// Every part the window has room for and that is due now.
bool Session::sendParts(SubmitWindow& window) {
    while (auto part = window.next(clock_.now())) {
        std::uint32_t sequence = takeSequence();
        if (!sendRequest(command::submitSm, sequence,
                         encodeSubmitSm(sequence, window.submitSm(*part))))
            return false;
        window.sent(*part, sequence);
    }
    return true;
}

// Waits for the gateway until until, and takes every whole PDU that has come; false when the
// wait found nothing.
bool Session::readUntil(std::uint64_t until) {
    if (!transport_.waitReadable(until))
        return false;
    Received received = transport_.receive();
    if (!received.octets.empty())
        lastHeard_ = clock_.now();
    framer_.add(received.octets);
    while (state_ != State::closed) {
        Frame frame = framer_.next();
        if (frame.kind == Frame::Kind::needsMore)
            break;
        if (frame.kind == Frame::Kind::fault) {
            end(frame.fault);
            return true;
        }
        handle(frame.pdu);
    }
    if (received.ended && state_ != State::closed)
        connectionEnded(*received.ended);
    handOverDeliveries();
    return true;
}

void Session::handle(const Octets& pdu) {
    Decoded decoded = decode(pdu);
    if (decoded.header.commandId & answerBit)
        takeAnswer(decoded);
    else
        answerRequest(decoded);
}

void Session::answerRequest(const Decoded& decoded) {
    const std::uint32_t sequence = decoded.header.sequenceNumber;
    if (const auto* fault = std::get_if<Fault>(&decoded.body)) {
        sendPdu(encodeGenericNack(sequence, fault->status));
        return;
    }
    switch (decoded.header.commandId) {
    case command::enquireLink:
        sendPdu(encodeEnquireLinkResp(sequence));
        return;
    case command::deliverSm:
        arrived_.push_back({sequence, std::get<DeliverSm>(decoded.body)});
        return;
    case command::unbind:
        if (sendPdu(encodeUnbindResp(sequence)) && state_ != State::unbinding)
            end("the gateway ended the session (unbind)");
        state_ = State::closed;
        return;
    }
    sendPdu(encodeGenericNack(sequence, ESME_RINVCMDID));
}

// After the read's answers were taken, so that a receipt that came with its submit_sm_resp finds
// its message id known.
void Session::handOverDeliveries() {
    std::vector<Delivered> arrived = std::move(arrived_);
    arrived_.clear();
    if (arrived.empty() || state_ == State::closed)
        return;
    for (const Delivered& delivered : arrived)
        unanswered_.insert(delivered.sequence);
    if (!events_.delivered) {
        for (const Delivered& delivered : arrived)
            answerDelivery(delivered.sequence, ESME_ROK);
        return;
    }
    try {
        events_.delivered(arrived);
    } catch (...) {
        // The owner's fault must not leave the gateway unanswered; it delivers again later.
        for (const Delivered& delivered : arrived)
            answerDelivery(delivered.sequence, ESME_RX_T_APPN);
    }
}

void Session::takeAnswer(const Decoded& decoded) {
    const Header& header = decoded.header;
    const bool nack = header.commandId == command::genericNack;
    auto asked = awaiting_.find(header.sequenceNumber);
    if (asked == awaiting_.end()) {
        end("the gateway's " + commandName(header.commandId) +
            (nack ? " (" + commandStatusText(header.commandStatus) + ")" : "") +
            " answers sequence_number " + std::to_string(header.sequenceNumber) +
            ", which was never sent");
        return;
    }
    const std::uint32_t command = asked->second;
    awaiting_.erase(asked);
    if (!nack && header.commandId != (command | answerBit)) {
        end("the gateway answered the " + commandName(command) + " (sequence_number " +
            std::to_string(header.sequenceNumber) + ") with " + commandName(header.commandId));
        return;
    }
    if (const auto* fault = std::get_if<Fault>(&decoded.body)) {
        end("the gateway's answer cannot be read: " + fault->reason);
        return;
    }
    if (command == command::bindTransceiver)
        takeBindAnswer(header.commandStatus, nack);
    else if (command == command::submitSm)
        takeSubmitAnswer(decoded, nack);
    else if (command == command::unbind)
        state_ = State::closed;
}

void Session::takeBindAnswer(std::uint32_t status, bool nack) {
    if (status == ESME_ROK && !nack)
        state_ = State::bound;
    else
        end(nack ? bindNack(status) : bindRefusal(status));
}

// An answer to a part of a send that has stopped (its deadline came) changes nothing: that part
// stays in doubt.
void Session::takeSubmitAnswer(const Decoded& decoded, bool nack) {
    const std::uint32_t sequence = decoded.header.sequenceNumber;
    if (!window_ || !window_->inFlight(sequence))
        return;
    const auto* resp = std::get_if<SubmitSmResp>(&decoded.body);
    std::string messageId = resp ? resp->messageId : "";
    if (window_->answered(sequence, decoded.header.commandStatus, messageId, nack, clock_.now()) &&
        events_.partSettled)
        events_.partSettled();
}

// The octets held say whether the end cut a PDU.
void Session::connectionEnded(const std::string& why) {
    std::optional<std::string> cut = framer_.cut();
    std::string text = cut ? *cut + " (" + why + ")" : why;
    if (state_ == State::binding)
        text = "the gateway did not answer the login: " + text;
    end(text);
}

void Session::end(std::string why) {
    if (state_ != State::closed && state_ != State::unbinding)
        ended_ = std::move(why);
    state_ = State::closed;
}

} // namespace telvora::smpp
