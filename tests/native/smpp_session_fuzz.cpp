// libFuzzer: a gateway that says anything to a session. The input's first octet sets the
// window (its low three bits, plus one) and whether the connection ends after the last record
// (0x08) or goes silent; then come records, each a delay (in 20 ms), a length and that many
// octets, put on the connection in turn on a clock the transport moves. The session binds,
// sends a message to three numbers (of 2, 1 and 3 parts) and unbinds over them. Beyond "no
// crash, no sanitizer finding", it checks what the gateway glue relies on:
// - each call ends by its deadline;
// - the window never holds more submit_sm than it may, nor a number two of its parts;
// - a number's part goes only after the gateway took the part before it, and a part goes
//   again only after an answer that the gateway was busy (never one that may have gone);
// - each number's outcome holds together: an id for each part that went, a reason for a part
//   that did not, in doubt only with a part sent and unanswered.
#include "telvora/smpp/session.h"
#include "smpp_fake_gateway.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

namespace {

using namespace telvora::smpp;
using smpp_test::FakeClock;
using smpp_test::partOf;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "smpp_session_fuzz: %s\n", what);
        std::abort();
    }
}

const std::vector<std::pair<std::string, int>> numbers = {
    {"491701", 2}, {"491702", 1}, {"491703", 3}};

std::vector<Recipient> recipients() {
    return smpp_test::toEach(numbers);
}

int partNumber(const std::string& part) {
    return std::stoi(part.substr(part.find('#') + 1));
}
std::string numberOf(const std::string& part) {
    return part.substr(0, part.find('#'));
}

// The gateway: the records on the connection at their times; and beside the session, what it
// has been told (framed and decoded from the octets it received) and what it sent.
class FuzzedGateway : public Transport {
  public:
    FuzzedGateway(FakeClock& clock, std::span<const std::uint8_t> input, std::size_t window)
        : clock_(clock), window_(window) {
        std::uint64_t at = clock.now_;
        std::size_t i = 0;
        while (i + 2 <= input.size()) {
            at += 20 * std::uint64_t(input[i]);
            std::size_t size = std::min<std::size_t>(input[i + 1], input.size() - i - 2);
            records_.push_back({at, Octets(input.begin() + i + 2, input.begin() + i + 2 + size)});
            i += 2 + size;
        }
        ends_ = at + 10;
    }
    bool endsAtLast = false;
    std::map<std::string, int> tries; // each part's submit_sm

    std::optional<std::string> send(std::span<const std::uint8_t> octets, std::uint64_t) override {
        require(octets.size() >= headerSize, "the session sent less than a header");
        Octets pdu(octets.begin(), octets.end());
        Header header = readHeader(std::span(pdu).first<headerSize>());
        require(header.commandLength == pdu.size(), "the session sent a PDU of another length");
        if (header.commandId == command::submitSm)
            sentSubmit(header.sequenceNumber, partOf(pdu));
        return std::nullopt;
    }

    Received receive() override {
        Received received;
        while (next_ < records_.size() && records_[next_].at <= clock_.now_) {
            const Octets& octets = records_[next_++].octets;
            received.octets.insert(received.octets.end(), octets.begin(), octets.end());
        }
        if (endsAtLast && next_ == records_.size() && ends_ <= clock_.now_)
            received.ended = "the gateway closed the connection";
        told(received.octets);
        return received;
    }

    bool waitReadable(std::uint64_t until) override {
        std::optional<std::uint64_t> at;
        if (next_ < records_.size())
            at = records_[next_].at;
        else if (endsAtLast)
            at = ends_;
        if (at && *at <= std::max(clock_.now_, until)) {
            clock_.now_ = std::max(clock_.now_, *at);
            return true;
        }
        clock_.now_ = std::max(clock_.now_, until);
        return false;
    }

    bool accepted(const std::string& part) const { return accepted_.count(part) != 0; }

  private:
    void sentSubmit(std::uint32_t sequence, const std::string& part) {
        require(flying_.size() < window_, "the window holds more than it may");
        const std::string before = numberOf(part) + "#" + std::to_string(partNumber(part) - 1);
        require(partNumber(part) == 1 || tries[before] > 0, "a part went before the one before it");
        require(!accepted(part), "a part went again after the gateway took it");
        require(tries[part] == busy_[part], "a part went again without a busy answer");
        ++tries[part];
        flying_[sequence] = part;
    }

    // What the session reads: every submit_sm answered, as the session takes it.
    void told(const Octets& octets) {
        framer_.add(octets);
        for (Frame frame = framer_.next(); frame.kind == Frame::Kind::pdu; frame = framer_.next()) {
            Decoded decoded = decode(frame.pdu);
            auto found = flying_.find(decoded.header.sequenceNumber);
            bool answer = decoded.header.commandId == command::submitSmResp ||
                          decoded.header.commandId == command::genericNack;
            if (!answer || found == flying_.end() || std::holds_alternative<Fault>(decoded.body))
                continue;
            const std::uint32_t status = decoded.header.commandStatus;
            if (status == ESME_RTHROTTLED || status == ESME_RMSGQFUL)
                ++busy_[found->second];
            else if (status == ESME_ROK && decoded.header.commandId == command::submitSmResp)
                accepted_.insert(found->second);
            flying_.erase(found);
        }
    }

    struct Record {
        std::uint64_t at;
        Octets octets;
    };
    FakeClock& clock_;
    const std::size_t window_;
    std::vector<Record> records_;
    std::size_t next_ = 0;
    std::uint64_t ends_ = 0;
    Framer framer_;
    std::map<std::uint32_t, std::string> flying_;
    std::map<std::string, int> busy_;
    std::set<std::string> accepted_; // the parts the session was told are taken
};

void checkOutcome(const NumberOutcome& outcome, std::size_t parts, const FuzzedGateway& gateway) {
    require(outcome.went <= parts, "more parts went than there are");
    require(outcome.messageIds.size() == parts && outcome.taken.size() == parts,
            "not an id for each part");
    std::size_t taken = 0;
    for (std::size_t part = 0; part < parts; ++part) {
        if (!outcome.taken[part])
            continue;
        ++taken;
        require(gateway.accepted(outcome.number + "#" + std::to_string(part + 1)),
                "a part counted as gone that the gateway did not take");
    }
    require(taken == outcome.went, "not an id for each part that went");
    require(outcome.went == parts || !outcome.problem.empty(), "a part did not go, and no reason");
    require(outcome.went < parts || (!outcome.inDoubt && outcome.problem.empty()),
            "every part went, and a problem");
    require(outcome.inDoubt == !outcome.doubtful.empty(), "in doubt, and no part named");
    for (std::size_t part : outcome.doubtful) {
        const std::string name = outcome.number + "#" + std::to_string(part + 1);
        auto tried = gateway.tries.find(name);
        require(part < parts && !outcome.taken[part], "a part taken is in doubt");
        require(tried != gateway.tries.end() && tried->second > 0, "in doubt, and nothing sent");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t window = 1 + (data[0] & 0x07);
    FakeClock clock;
    FuzzedGateway gateway(clock, std::span(data + 1, size - 1), window);
    gateway.endsAtLast = (data[0] & 0x08) != 0;
    const std::uint64_t start = clock.now_;
    // The owner answers each deliver_sm at once, kept or not, or every third one after the send.
    std::uint32_t delivered = 0;
    std::vector<std::uint32_t> held;
    Session session(gateway, clock, {});
    session.setEvents({.delivered = [&](const std::vector<Delivered>& arrived) {
        for (const Delivered& one : arrived) {
            (void)receiptedMessageId(one.message.tlvs);
            if (++delivered % 3 == 0)
                held.push_back(one.sequence);
            else
                session.answerDelivery(one.sequence, delivered % 2 ? ESME_ROK : ESME_RX_T_APPN);
        }
    }});
    (void)session.bind({"smsdesk", "secret12", ""}, start + 20'000);
    require(clock.now_ <= start + 20'000, "the bind went past its deadline");
    const std::vector<Recipient> sent = recipients();
    std::vector<NumberOutcome> outcomes = session.submit(sent, window, start + 60'000);
    require(clock.now_ <= start + 60'000, "the send went past its deadline");
    require(outcomes.size() == sent.size(), "not an outcome for each number");
    for (std::size_t i = 0; i < sent.size(); ++i)
        checkOutcome(outcomes[i], sent[i].parts.size(), gateway);
    for (std::uint32_t sequence : held) {
        session.answerDelivery(sequence, ESME_ROK);
        require(!session.answerDelivery(sequence, ESME_ROK), "a deliver_sm answered twice");
    }
    session.unbind(start + 60'500);
    require(clock.now_ <= start + 60'500, "the unbind went past its deadline");
    require(!session.bound(), "still bound after the unbind");
    return 0;
}
