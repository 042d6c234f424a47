// The submit_sm of one send, and which of them goes next. Up to window of them are in flight at
// once, spread over the numbers: the number with the fewest parts in flight goes next (the first
// in the list among equals), so that one number's parts go side by side when it is alone and
// every number gets its turn when there are many. Each number's parts go in order; a part the
// gateway refuses stops its number (no part of it goes after the refusal, though those already
// in flight may still be taken), and what the outcome counts is the parts the gateway took.
//
// An answer that the gateway is busy (ESME_RTHROTTLED, ESME_RMSGQFUL) means that part did not
// go: it goes again after a wait, 1 s and then twice as long each time, while that is before the
// send's deadline, and its number sends nothing new until it has. Any other refusal stops its
// number; the others go on.
#pragma once

#include "telvora/smpp/message.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace telvora::smpp {

// One number's parts of the message, built by the caller: destination, esm_class 0x40 with the
// UDH of a part of several, data_coding, registered_delivery.
struct Recipient {
    std::string number; // as its outcome names it
    std::vector<SubmitSm> parts;
};

// What a send did for one number, in the shape of telvora::Delivery (gateways/deliveries.h),
// which the gateway glue maps it to. Its reason stays UTF-8 here (Delivery's is UTF-16 for the
// about display, converted by win/text.h), so that the session builds without Windows.
struct NumberOutcome {
    std::string number;
    std::size_t went = 0;              // parts the gateway accepted
    bool inDoubt = false;              // a part went out and got no answer: it may have gone
    std::vector<std::size_t> doubtful; // those parts (from 0), in order
    std::string problem;      // why a part did not go, or is in doubt; empty when every part went
    std::string lastAccepted; // the message_id of the last part accepted
    std::vector<bool> taken;  // each part: the gateway took it
    std::vector<std::string> messageIds; // each part's, "" for one not taken: what receipts name
};

// A part of a number: indexes into the recipients.
struct PartRef {
    std::size_t number = 0;
    std::size_t part = 0;
};

class SubmitWindow {
  public:
    static constexpr std::uint64_t firstBackoffMs = 1000;
    static constexpr std::uint64_t longestBackoffMs = 64000;

    // recipients must outlive the window. A part whose next try would come at until or later is
    // not tried again.
    SubmitWindow(const std::vector<Recipient>& recipients, std::size_t window, std::uint64_t until);

    // The part to send at now, if the window has room and a part is due.
    std::optional<PartRef> next(std::uint64_t now) const;
    const SubmitSm& submitSm(PartRef part) const;
    void sent(PartRef part, std::uint32_t sequence);
    bool inFlight(std::uint32_t sequence) const { return flying_.count(sequence) != 0; }
    std::size_t flying() const { return flying_.size(); }

    // The answer to a submit_sm in flight: its command_status and message_id, from a
    // submit_sm_resp or (nack) a generic_nack. True when it settled the part: taken, refused,
    // or busy with no time left to try again.
    bool answered(std::uint32_t sequence, std::uint32_t status, const std::string& messageId,
                  bool nack, std::uint64_t now);

    // When a part waiting after a busy answer is due, if the window has room for it; nothing
    // when only an answer can move the send on.
    std::optional<std::uint64_t> nextDue() const;
    bool done() const;
    // The send stops short: a part in flight may have gone (inFlightWhy); the numbers' other
    // parts did not go (unsentWhy).
    void stop(const std::string& inFlightWhy, const std::string& unsentWhy);
    const std::vector<NumberOutcome>& outcomes() const { return outcomes_; }

  private:
    // One number's parts: those not sent yet, in flight, waiting to go again after a busy answer.
    struct Progress {
        std::size_t nextPart = 0;   // the first part never sent
        std::size_t flying = 0;     // parts in flight
        std::set<std::size_t> busy; // parts to send again, from dueAt
        bool stopped = false;       // refused, or the send stopped: nothing more goes
        std::uint64_t dueAt = 0;
        std::uint64_t backoff = firstBackoffMs; // the wait after its next busy answer
    };

    bool settled(std::size_t number) const;
    bool canSend(std::size_t number, std::uint64_t now) const;
    void accept(PartRef part, const std::string& messageId);
    bool busy(PartRef part, std::uint32_t status, std::uint64_t now);
    void refuse(std::size_t number, std::string why);

    const std::vector<Recipient>& recipients_;
    const std::size_t window_;
    const std::uint64_t until_;
    std::vector<NumberOutcome> outcomes_;
    std::vector<Progress> progress_;
    std::map<std::uint32_t, PartRef> flying_; // sequence_number -> the part
};

} // namespace telvora::smpp
