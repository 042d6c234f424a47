// A scripted SMSC behind a session's transport, on a clock the test moves: it reads every PDU
// the session sends, answers the bind, each submit_sm and the unbind as its script says (after
// answerMs), puts the test's own octets on the connection at the times given, and counts what
// a test asserts: every submit_sm by number and part, the most the session had unanswered at
// once, a part sent before the one ahead of it was taken.
#pragma once

#include "telvora/smpp/command_status.h"
#include "telvora/smpp/decode.h"
#include "telvora/smpp/encode.h"
#include "telvora/smpp/transport.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace smpp_test {

using namespace telvora::smpp;

class FakeClock : public Clock {
  public:
    static constexpr std::uint64_t start = 1'000'000;
    std::uint64_t now() const override { return now_; }
    std::uint64_t now_ = start;
};

// How the gateway answers one try of a request.
struct Answer {
    std::uint32_t status = ESME_ROK;
    bool nack = false;   // generic_nack instead of the request's own answer
    bool silent = false; // no answer at all
};

class FakeGateway;
struct Heard;

// A submit_sm's "number#part": its destination_addr, and the part's number in its UDH (05 00 03
// reference count number), 1 without one. submit_sm and deliver_sm have the same fields
// (message.h): the codec reads one as the other.
inline std::string partOf(Octets submitSm) {
    submitSm[7] = static_cast<std::uint8_t>(command::deliverSm);
    Decoded decoded = decode(submitSm);
    const auto& message = std::get<DeliverSm>(decoded.body);
    int part = (message.esmClass & 0x40) ? message.shortMessage.at(5) : 1;
    return message.destination.address + "#" + std::to_string(part);
}

struct Script {
    Answer bind;
    Answer unbind;
    Answer enquireLink;
    // A part's tries in turn ("491701#2" for the second part to 491701); after them, and for
    // a part not named, ESME_ROK with message_id "491701-2".
    std::map<std::string, std::vector<Answer>> tries;
    std::uint64_t answerMs = 10;
    // When it returns true the gateway has handled the PDU itself: the script does not answer.
    std::function<bool(FakeGateway&, const Heard&)> instead;
};

// A PDU of the session's, as the gateway read it.
struct Heard {
    std::uint64_t at = 0;
    Header header;
    Octets octets;
    std::string part; // a submit_sm's "number#part": its destination_addr and its UDH's number
};

class FakeGateway : public Transport {
  public:
    explicit FakeGateway(FakeClock& clock) : clock_(clock) {}

    Script script;
    std::vector<Heard> heard;
    std::optional<std::string> sendFails; // each send fails with it
    std::size_t mostInFlight = 0;         // submit_sm unanswered at once, at most
    std::size_t outOfOrder = 0;           // parts sent before the part ahead of them was sent
    // When the session's owner wakes the transport's wait (it ends early, finding nothing).
    std::optional<std::uint64_t> wakeAt;

    // Octets on the connection at a time; the connection's end.
    void sendAt(std::uint64_t at, Octets octets, bool answersSubmit = false) {
        events_.insert({at, {std::move(octets), std::nullopt, answersSubmit}});
    }
    void endAt(std::uint64_t at, std::string why) {
        events_.insert({at, {{}, std::move(why), false}});
    }

    // Each submit_sm heard, "491701#1=1 491701#2=3", in the order of their first try.
    std::string submits() const {
        std::vector<std::pair<std::string, int>> counts;
        for (const Heard& h : heard) {
            if (h.header.commandId != command::submitSm)
                continue;
            auto found = std::find_if(counts.begin(), counts.end(),
                                      [&](const auto& c) { return c.first == h.part; });
            if (found == counts.end())
                counts.push_back({h.part, 1});
            else
                ++found->second;
        }
        std::string text;
        for (const auto& [part, count] : counts)
            text += (text.empty() ? "" : " ") + part + "=" + std::to_string(count);
        return text;
    }
    // The times of a part's tries, from the send's first submit_sm.
    std::vector<std::uint64_t> triesOf(const std::string& part) const {
        std::vector<std::uint64_t> times;
        std::optional<std::uint64_t> first;
        for (const Heard& h : heard) {
            if (h.header.commandId == command::submitSm && !first)
                first = h.at;
            if (h.part == part)
                times.push_back(h.at - *first);
        }
        return times;
    }
    // The PDUs of a command the session sent.
    std::vector<Heard> heardOf(std::uint32_t commandId) const {
        std::vector<Heard> of;
        for (const Heard& h : heard)
            if (h.header.commandId == commandId)
                of.push_back(h);
        return of;
    }

    std::optional<std::string> send(std::span<const std::uint8_t> octets, std::uint64_t) override {
        if (sendFails)
            return sendFails;
        hear(Octets(octets.begin(), octets.end()));
        return std::nullopt;
    }

    Received receive() override {
        Received received;
        while (!events_.empty() && events_.begin()->first <= clock_.now_ && !received.ended) {
            Event event = std::move(events_.begin()->second);
            events_.erase(events_.begin());
            received.octets.insert(received.octets.end(), event.octets.begin(), event.octets.end());
            received.ended = event.end;
            if (event.answersSubmit)
                --unanswered_;
        }
        return received;
    }

    bool waitReadable(std::uint64_t until) override {
        if (!events_.empty() && events_.begin()->first <= clock_.now_)
            return true;
        const bool eventFirst = !events_.empty() && (!wakeAt || events_.begin()->first < *wakeAt);
        if (wakeAt && !eventFirst && *wakeAt <= until) {
            clock_.now_ = std::max(clock_.now_, *wakeAt);
            wakeAt.reset();
            return false;
        }
        if (!events_.empty() && events_.begin()->first <= until) {
            clock_.now_ = events_.begin()->first;
            return true;
        }
        clock_.now_ = std::max(clock_.now_, until);
        return false;
    }

  private:
    struct Event {
        Octets octets;
        std::optional<std::string> end;
        bool answersSubmit;
    };

    void hear(Octets octets) {
        Heard h{clock_.now_, readHeader(std::span(octets).first<headerSize>()), octets, {}};
        if (h.header.commandId == command::submitSm)
            h.part = partOf(octets);
        heard.push_back(h);
        if (script.instead && script.instead(*this, h))
            return;
        switch (h.header.commandId) {
        case command::bindTransceiver:
            answer(h, script.bind,
                   encodeBindTransceiverResp(h.header.sequenceNumber, script.bind.status, "SMSC"));
            return;
        case command::submitSm:
            hearSubmit(h);
            return;
        case command::unbind:
            answer(h, script.unbind, encodeUnbindResp(h.header.sequenceNumber));
            return;
        case command::enquireLink:
            answer(h, script.enquireLink, encodeEnquireLinkResp(h.header.sequenceNumber));
            return;
        }
    }

    void answer(const Heard& h, const Answer& how, Octets octets, bool answersSubmit = false) {
        if (how.silent)
            return;
        if (how.nack)
            octets = encodeGenericNack(h.header.sequenceNumber, how.status);
        sendAt(clock_.now_ + script.answerMs, std::move(octets), answersSubmit);
    }

    void hearSubmit(const Heard& h) {
        mostInFlight = std::max(mostInFlight, ++unanswered_);
        std::string number = h.part.substr(0, h.part.find('#'));
        int part = std::stoi(h.part.substr(h.part.find('#') + 1));
        if (sentHighest_[number] < part - 1)
            ++outOfOrder;
        sentHighest_[number] = std::max(sentHighest_[number], part);
        std::vector<Answer>& tries = script.tries[h.part];
        Answer how = tries.empty() ? Answer{} : tries.front();
        if (!tries.empty())
            tries.erase(tries.begin());
        std::string id = number + "-" + std::to_string(part);
        answer(h, how, encodeSubmitSmResp(h.header.sequenceNumber, how.status, id), true);
    }

    FakeClock& clock_;
    std::multimap<std::uint64_t, Event> events_; // by time; those of one time in order
    std::size_t unanswered_ = 0;
    std::map<std::string, int> sentHighest_; // each number's last part sent for the first time
};

// A number's parts of a message of count SMS, each with the UDH of its place when there are
// several, as the gateway glue builds them.
inline Recipient to(const std::string& number, int count) {
    Recipient recipient{number, {}};
    for (int part = 1; part <= count; ++part) {
        SubmitSm message;
        message.source = {1, 1, "491709999999"};
        message.destination = {1, 1, number};
        message.registeredDelivery = 1;
        if (count > 1) {
            message.esmClass = 0x40;
            message.shortMessage = {0x05,
                                    0x00,
                                    0x03,
                                    0x2A,
                                    static_cast<std::uint8_t>(count),
                                    static_cast<std::uint8_t>(part)};
        }
        std::string text = "SMS " + std::to_string(part);
        message.shortMessage.insert(message.shortMessage.end(), text.begin(), text.end());
        recipient.parts.push_back(message);
    }
    return recipient;
}

inline std::vector<Recipient> toEach(const std::vector<std::pair<std::string, int>>& numbers) {
    std::vector<Recipient> recipients;
    for (const auto& [number, count] : numbers)
        recipients.push_back(to(number, count));
    return recipients;
}

} // namespace smpp_test
