// One SMPP session over a transport (transport.h): the bind, the submit_sm of a send, the
// unbind; and, all the while, the gateway's own requests answered (enquire_link, deliver_sm,
// unbind, a command unknown here). It only reads while one of its calls runs, and one thread
// at a time may call it. Between a library's transactions, listen() keeps reading.
//
// The glue of a gateway: check loginProblem() before connecting; then bind(), submit() and
// unbind() on the open connection, unbind() whatever came before.
#pragma once

#include "telvora/smpp/framer.h"
#include "telvora/smpp/login.h"
#include "telvora/smpp/submit_window.h"
#include "telvora/smpp/transport.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace telvora::smpp {

struct Decoded;

// What the session tells its owner while it runs; each may be left empty.
struct SessionEvents {
    std::function<void()> bindSent;    // logging in: the bind_transceiver has gone
    std::function<void()> bound;       // sending: the gateway took the bind
    std::function<void()> partSettled; // a part got its last answer: taken or refused
    // The deliver_sm that came in one read, in their order, after the answers that came with
    // them were taken. The owner answers each through answerDelivery(): ESME_ROK once it is
    // kept, ESME_RX_T_APPN when it cannot be kept now (the history cannot be written), so that
    // the gateway delivers it again later; at once or in a later call. Left empty, each is
    // answered ESME_ROK; when it throws, those it left unanswered get ESME_RX_T_APPN. None is
    // handed over from a read that ended the session: the gateway delivers those again.
    std::function<void(const std::vector<Delivered>&)> delivered;
};

class Session {
  public:
    static constexpr std::size_t mostInFlight = 100;
    // The longest wait for the gateway's unbind_resp.
    static constexpr std::uint64_t unbindWaitMs = 1000;
    // The time an answer to a deliver_sm has to go at least, whenever its owner gives it.
    static constexpr std::uint64_t answerSendMs = 1000;

    Session(Transport& transport, const Clock& clock, SessionEvents events)
        : transport_(transport), clock_(clock), events_(std::move(events)),
          lastHeard_(clock.now()) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Binds as a transceiver (interface version 3.4) and waits for the answer until until.
    // Nothing when the gateway took it; otherwise why not, in words: a login that cannot be
    // sent (nothing went then), the gateway's refusal with its status' name, no answer.
    std::optional<std::string> bind(const Login& login, std::uint64_t until);

    // Sends each recipient's parts, up to window (1 to mostInFlight) in flight at once
    // (submit_window.h), until until: after it no part goes and no answer is waited for. Every
    // part is checked before the first goes: one that cannot be sent sends nothing. A part in
    // flight when the connection ends, or when until comes, may have gone; it is never sent
    // again.
    std::vector<NumberOutcome> submit(const std::vector<Recipient>& recipients, std::size_t window,
                                      std::uint64_t until);

    // Asks whether the session stands (enquire_link) and reads until its answer or until, or
    // until the transport's wait ends early (transport.h), answering the gateway's requests
    // meanwhile: what a gateway pushes after a bind (receipts and replies it kept) comes before
    // that answer. True when the answer came.
    bool enquireLink(std::uint64_t until);

    // Reads until until, or until the transport's wait ends early (transport.h), answering the
    // gateway's requests, while the session stands.
    void listen(std::uint64_t until);

    // Answers a deliver_sm handed over by SessionEvents::delivered that is still unanswered;
    // false when there is none of that sequence_number, or the answer could not go.
    bool answerDelivery(std::uint32_t sequence, std::uint32_t status);

    // Ends a bound session: unbind, and its answer waited for unbindWaitMs at most, and never
    // past until. Does nothing when the session is not bound.
    void unbind(std::uint64_t until);

    // The owner changes: a transaction's events while it runs, a listener's between them.
    void setEvents(SessionEvents events) { events_ = std::move(events); }

    // The send that submit() runs, while it runs (for the events it calls): its outcomes so far
    // and the parts in flight; null otherwise.
    const SubmitWindow* sending() const { return window_; }

    bool bound() const { return state_ == State::bound; }
    // When the gateway's octets last came (the clock's time), or when the session was made.
    std::uint64_t lastHeard() const { return lastHeard_; }
    // Why the session ended when it did not end by our unbind; nothing while it stands.
    const std::optional<std::string>& ended() const { return ended_; }

  private:
    enum class State { open, binding, bound, unbinding, closed };

    std::uint32_t takeSequence();
    bool sendPdu(const Octets& pdu);
    bool sendRequest(std::uint32_t command, std::uint32_t sequence, const Octets& pdu);
    bool sendBind(const Login& login);
    bool sendParts(SubmitWindow& window);
    bool readUntil(std::uint64_t until);
    void handle(const Octets& pdu);
    void answerRequest(const Decoded& decoded);
    void handOverDeliveries();
    void takeAnswer(const Decoded& decoded);
    void takeBindAnswer(std::uint32_t status, bool nack);
    void takeSubmitAnswer(const Decoded& decoded, bool nack);
    void connectionEnded(const std::string& why);
    void end(std::string why);

    Transport& transport_;
    const Clock& clock_;
    SessionEvents events_;
    Framer framer_;
    State state_ = State::open;
    std::optional<std::string> ended_;
    std::uint64_t until_ = 0; // the deadline of the call that runs: answers go by it too
    std::uint64_t lastHeard_;
    std::uint32_t nextSequence_ = 1;
    std::map<std::uint32_t, std::uint32_t> awaiting_; // sequence_number -> command_id asked
    SubmitWindow* window_ = nullptr;                  // the send that submit() runs
    std::vector<Delivered> arrived_;     // deliver_sm of the read that runs, not handed over
    std::set<std::uint32_t> unanswered_; // deliver_sm handed over, not answered yet
};

} // namespace telvora::smpp
