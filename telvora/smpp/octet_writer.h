// Writes a PDU to send, field by field, behind its header; refuses what SMPP does not allow
// (EncodeError) instead of writing it.
#pragma once

#include "telvora/smpp/fields.h"
#include "telvora/smpp/pdu_header.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace telvora::smpp {

// Throws EncodeError when the value does not fit the field (pdu names the PDU in the words).
void checkCString(std::string_view pdu, const CStringField& field, std::string_view value);

class OctetWriter {
  public:
    // capacity: the octets to reserve, so that the PDU is never moved while it grows (a bind
    // leaves no copy of its password behind in a freed buffer).
    OctetWriter(std::uint32_t commandId, std::uint32_t status, std::uint32_t sequence,
                std::size_t capacity = headerSize);

    void u8(std::uint8_t value);
    void u16(std::uint16_t value);
    void cString(const CStringField& field, std::string_view value);
    void octets(std::span<const std::uint8_t> value);

    const std::string& pdu() const { return pdu_; }
    // The whole PDU, its command_length set; refuses one longer than longestPdu.
    Octets finish() &&;

  private:
    void u32(std::uint32_t value);

    std::string pdu_;
    Octets octets_;
};

} // namespace telvora::smpp
