#include "telvora/smpp/tlv.h"
#include "telvora/smpp/counted.h"
#include "telvora/smpp/command_status.h"
#include "telvora/smpp/fault.h"
#include "telvora/smpp/octet_reader.h"
#include "telvora/smpp/octet_writer.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace telvora::smpp {
namespace {

// The TLVs the codec knows, and the sizes their types allow.
struct Known {
    std::uint16_t tag;
    const char* name;
    std::size_t fewest;
    std::size_t most;
};
constexpr Known known[] = {
    {tag::receiptedMessageId, "receipted_message_id", 1, 65},
    {tag::sarMsgRefNum, "sar_msg_ref_num", 2, 2},
    {tag::sarTotalSegments, "sar_total_segments", 1, 1},
    {tag::sarSegmentSeqnum, "sar_segment_seqnum", 1, 1},
    {tag::scInterfaceVersion, "sc_interface_version", 1, 1},
    {tag::messagePayload, "message_payload", 0, std::numeric_limits<std::uint16_t>::max()},
    {tag::messageState, "message_state", 1, 1},
};

const Known* knownTlv(std::uint16_t tag) {
    auto found = std::find_if(std::begin(known), std::end(known),
                              [tag](const Known& k) { return k.tag == tag; });
    return found == std::end(known) ? nullptr : found;
}

std::string tlvName(std::uint16_t tag) {
    if (const Known* k = knownTlv(tag))
        return k->name;
    char name[16];
    std::snprintf(name, sizeof name, "TLV 0x%04X", static_cast<unsigned>(tag));
    return name;
}

// "message_state is 2 octets; it takes 1", or nothing when the size fits the type.
std::optional<std::string> sizeProblem(std::uint16_t tag, std::size_t size) {
    const Known* k = knownTlv(tag);
    if (!k || (size >= k->fewest && size <= k->most))
        return std::nullopt;
    std::string takes = k->fewest == k->most
                            ? std::to_string(k->most)
                            : std::to_string(k->fewest) + " to " + std::to_string(k->most);
    return std::string(k->name) + " is " + counted(size, "octet") + "; it takes " + takes;
}

// The first TLV with the tag, when its size fits its type.
const Octets* valueOf(const Tlvs& tlvs, std::uint16_t tag) {
    auto found =
        std::find_if(tlvs.begin(), tlvs.end(), [tag](const Tlv& tlv) { return tlv.tag == tag; });
    if (found == tlvs.end() || sizeProblem(tag, found->value.size()))
        return nullptr;
    return &found->value;
}

std::optional<std::uint8_t> u8Of(const Tlvs& tlvs, std::uint16_t tag) {
    const Octets* value = valueOf(tlvs, tag);
    return value ? std::optional((*value)[0]) : std::nullopt;
}

Tlv u8Tlv(std::uint16_t tag, std::uint8_t value) {
    return {tag, {value}};
}

} // namespace

std::optional<std::string> receiptedMessageId(const Tlvs& tlvs) {
    const Octets* value = valueOf(tlvs, tag::receiptedMessageId);
    if (!value)
        return std::nullopt;
    return std::string(value->begin(), std::find(value->begin(), value->end(), 0));
}

std::optional<std::uint8_t> messageState(const Tlvs& tlvs) {
    return u8Of(tlvs, tag::messageState);
}

std::optional<std::uint16_t> sarMsgRefNum(const Tlvs& tlvs) {
    const Octets* value = valueOf(tlvs, tag::sarMsgRefNum);
    if (!value)
        return std::nullopt;
    return static_cast<std::uint16_t>((*value)[0] << 8 | (*value)[1]);
}

std::optional<std::uint8_t> sarTotalSegments(const Tlvs& tlvs) {
    return u8Of(tlvs, tag::sarTotalSegments);
}

std::optional<std::uint8_t> sarSegmentSeqnum(const Tlvs& tlvs) {
    return u8Of(tlvs, tag::sarSegmentSeqnum);
}

std::optional<std::uint8_t> scInterfaceVersion(const Tlvs& tlvs) {
    return u8Of(tlvs, tag::scInterfaceVersion);
}

std::optional<Octets> messagePayload(const Tlvs& tlvs) {
    const Octets* value = valueOf(tlvs, tag::messagePayload);
    return value ? std::optional(*value) : std::nullopt;
}

Tlv sarMsgRefNumTlv(std::uint16_t reference) {
    return {tag::sarMsgRefNum,
            {static_cast<std::uint8_t>(reference >> 8), static_cast<std::uint8_t>(reference)}};
}

Tlv sarTotalSegmentsTlv(std::uint8_t total) {
    return u8Tlv(tag::sarTotalSegments, total);
}

Tlv sarSegmentSeqnumTlv(std::uint8_t number) {
    return u8Tlv(tag::sarSegmentSeqnum, number);
}

Tlv messagePayloadTlv(Octets payload) {
    return {tag::messagePayload, std::move(payload)};
}

Tlvs readTlvs(OctetReader& reader) {
    Tlvs tlvs;
    while (reader.left() > 0) {
        if (reader.left() < 4) {
            reader.fail("the " + reader.pdu() + " ends inside a TLV's tag and length",
                        ESME_RINVOPTPARSTREAM);
            break;
        }
        Tlv tlv;
        tlv.tag = reader.u16("TLV tag");
        std::uint16_t length = reader.u16("TLV length");
        if (std::optional<std::string> problem = sizeProblem(tlv.tag, length)) {
            reader.fail("the " + reader.pdu() + "'s " + *problem, ESME_RINVPARLEN);
            break;
        }
        tlv.value = reader.octets(length, tlvName(tlv.tag), ESME_RINVOPTPARSTREAM);
        if (reader.fault())
            break;
        tlvs.push_back(std::move(tlv));
    }
    return tlvs;
}

void writeTlvs(OctetWriter& writer, const Tlvs& tlvs) {
    for (const Tlv& tlv : tlvs) {
        if (tlv.value.size() > std::numeric_limits<std::uint16_t>::max())
            throw EncodeError("the " + writer.pdu() + "'s " + tlvName(tlv.tag) + " is " +
                              counted(tlv.value.size(), "octet") + "; a TLV holds at most " +
                              std::to_string(std::numeric_limits<std::uint16_t>::max()));
        if (std::optional<std::string> problem = sizeProblem(tlv.tag, tlv.value.size()))
            throw EncodeError("the " + writer.pdu() + "'s " + *problem);
        writer.u16(tlv.tag);
        writer.u16(static_cast<std::uint16_t>(tlv.value.size()));
        writer.octets(tlv.value);
    }
}

} // namespace telvora::smpp
