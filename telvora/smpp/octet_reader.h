// Reads a PDU's body field by field, never past its end. The first fault stops it: every later
// read gives an empty value and leaves the fault as it is, so a decoder reads its fields in
// order and asks once, at the end, whether they were all there.
#pragma once

#include "telvora/smpp/fault.h"
#include "telvora/smpp/fields.h"
#include "telvora/smpp/pdu_header.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace telvora::smpp {

class OctetReader {
  public:
    // pdu names the PDU in the reasons ("deliver_sm").
    OctetReader(std::span<const std::uint8_t> body, std::string pdu)
        : body_(body), pdu_(std::move(pdu)) {}

    std::uint8_t u8(std::string_view field);
    std::uint16_t u16(std::string_view field);
    // Up to its NUL, which must come within field.size octets.
    std::string cString(const CStringField& field);
    // The next count octets; what names them in a reason ("short_message", "TLV 0x1403").
    Octets octets(std::size_t count, std::string_view what, std::uint32_t status);

    std::size_t left() const { return fault_ ? 0 : body_.size() - at_; }
    // Stops the reading; the first fault is the one kept.
    void fail(std::string reason, std::uint32_t status);
    const std::string& pdu() const { return pdu_; }
    const std::optional<Fault>& fault() const { return fault_; }

  private:
    // The next count octets, or nothing (and the fault) when fewer are left.
    std::optional<std::span<const std::uint8_t>> take(std::size_t count, std::string_view field);

    std::span<const std::uint8_t> body_;
    std::size_t at_ = 0;
    std::string pdu_;
    std::optional<Fault> fault_;
};

} // namespace telvora::smpp
