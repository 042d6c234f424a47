/*
 * Buffers a connection's octets and cuts them at each PDU's leading command_length. add() appends,
 * next() copies out one PDU and moves start_ past it, and the following add() drops what lies
 * before start_. Once next() sets fault_, add() ignores its input and next() repeats the fault.
 */
#include "telvora/smpp/framer.h"
#include "telvora/smpp/counted.h"

namespace telvora::smpp {

void Framer::add(std::span<const std::uint8_t> octets) {
    if (fault_)
        return;
    // The PDUs handed out go first, so that what is held never outgrows a PDU and a read.
    octets_.erase(octets_.begin(), octets_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
    octets_.insert(octets_.end(), octets.begin(), octets.end());
}

Frame Framer::next() {
    if (fault_)
        return {Frame::Kind::fault, {}, *fault_};
    if (held() < 4)
        return {};
    std::uint32_t length = bigEndian32(std::span(octets_).subspan(start_).first<4>());
    // Checked before any waiting or cutting: a length of 0 would hand out empty PDUs forever, as
    // start_ would not move.
    if (length < headerSize || length > longestPdu) {
        fault_ = "a PDU's command_length is " + std::to_string(length) + "; it must be " +
                 std::to_string(headerSize) + " to " + std::to_string(longestPdu);
        return {Frame::Kind::fault, {}, *fault_};
    }
    if (held() < length)
        return {};
    auto first = octets_.begin() + static_cast<std::ptrdiff_t>(start_);
    Frame frame{Frame::Kind::pdu, Octets(first, first + length), {}};
    start_ += length;
    return frame;
}

// Call it once next() has returned needsMore; a whole PDU still held would be reported as cut.
std::optional<std::string> Framer::cut() const {
    if (fault_ || held() == 0)
        return std::nullopt;
    if (held() < 4)
        return "the connection ended " + counted(held(), "octet") + " into a PDU's command_length";
    std::uint32_t length = bigEndian32(std::span(octets_).subspan(start_).first<4>());
    return "the connection ended " + counted(held(), "octet") + " into a PDU of " +
           std::to_string(length);
}

} // namespace telvora::smpp
