// The optional parameters (TLVs) at the end of a PDU: each kept as its tag and its octets, in
// the order they came, with named accessors for the ones a session reads, and the ones it
// sends.
#pragma once

#include "telvora/smpp/pdu_header.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace telvora::smpp {

class OctetReader;
class OctetWriter;

struct Tlv {
    std::uint16_t tag = 0;
    Octets value;
    bool operator==(const Tlv&) const = default;
};
using Tlvs = std::vector<Tlv>;

namespace tag {
inline constexpr std::uint16_t receiptedMessageId = 0x001E; // a receipt's message id
inline constexpr std::uint16_t sarMsgRefNum = 0x020C;
inline constexpr std::uint16_t sarTotalSegments = 0x020E;
inline constexpr std::uint16_t sarSegmentSeqnum = 0x020F;
inline constexpr std::uint16_t scInterfaceVersion = 0x0210;
inline constexpr std::uint16_t messagePayload = 0x0424;
inline constexpr std::uint16_t messageState = 0x0427; // a receipt's final state
} // namespace tag

// The accessors: the first TLV with the tag, when it has its type's size; nothing otherwise.
// The text of receipted_message_id ends at its NUL (some SMSCs send none: its length says
// where it ends anyway).
std::optional<std::string> receiptedMessageId(const Tlvs& tlvs);
std::optional<std::uint8_t> messageState(const Tlvs& tlvs);
std::optional<std::uint16_t> sarMsgRefNum(const Tlvs& tlvs);
std::optional<std::uint8_t> sarTotalSegments(const Tlvs& tlvs);
std::optional<std::uint8_t> sarSegmentSeqnum(const Tlvs& tlvs);
std::optional<std::uint8_t> scInterfaceVersion(const Tlvs& tlvs);
std::optional<Octets> messagePayload(const Tlvs& tlvs);

// The TLVs to send a segment of a long text with, or a text longer than a short message.
Tlv sarMsgRefNumTlv(std::uint16_t reference);
Tlv sarTotalSegmentsTlv(std::uint8_t total);
Tlv sarSegmentSeqnumTlv(std::uint8_t number);
Tlv messagePayloadTlv(Octets payload);

// Every TLV from the reader's place to the PDU's end. A TLV that runs past the end, or a known
// one whose length does not fit its type, is the reader's fault.
Tlvs readTlvs(OctetReader& reader);
// Refuses (EncodeError) a known TLV whose length does not fit its type, or a value longer
// than a TLV's 16-bit length.
void writeTlvs(OctetWriter& writer, const Tlvs& tlvs);

} // namespace telvora::smpp
