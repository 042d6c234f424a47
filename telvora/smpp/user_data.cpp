#include "telvora/smpp/user_data.h"
#include "telvora/smpp/counted.h"
#include "telvora/smpp/tlv.h"

#include <algorithm>

namespace telvora::smpp {
namespace {

// The concatenation elements of a UDH: 0x00 with an 8-bit reference, 0x08 with a 16-bit one.
constexpr std::uint8_t concat8 = 0x00;
constexpr std::uint8_t concat16 = 0x08;

std::span<const std::uint8_t> textOctets(const DeliverSm& message) {
    if (!message.shortMessage.empty())
        return message.shortMessage;
    auto payload = std::find_if(message.tlvs.begin(), message.tlvs.end(),
                                [](const Tlv& tlv) { return tlv.tag == tag::messagePayload; });
    if (payload == message.tlvs.end())
        return {};
    return payload->value;
}

// A part number that fits its total, or a problem in words. A total of 1 is a message of its
// own, as a phone takes it.
std::optional<PartOf> checkedPart(PartOf part, const char* says, UserData& data) {
    if (part.total == 1 && part.number == 1)
        return std::nullopt;
    if (part.total == 0 || part.number == 0 || part.number > part.total) {
        data.problems.push_back(std::string(says) + " SMS " + std::to_string(part.number) + " of " +
                                std::to_string(part.total) +
                                ": the message is taken as one of its own");
        return std::nullopt;
    }
    return part;
}

// The concatenation element among the UDH's elements, the first when there are several.
std::optional<PartOf> concatenation(std::span<const std::uint8_t> udh, UserData& data) {
    std::optional<PartOf> found;
    for (std::size_t at = 0; at < udh.size();) {
        if (udh.size() - at < 2 || udh[at + 1] > udh.size() - at - 2) {
            data.problems.push_back("an element of the UDH runs past its end");
            break;
        }
        std::uint8_t id = udh[at];
        std::span<const std::uint8_t> element = udh.subspan(at + 2, udh[at + 1]);
        at += 2 + element.size();
        if (found)
            continue;
        if (id == concat8 && element.size() == 3)
            found = PartOf{PartsBy::udh8, element[0], element[1], element[2]};
        else if (id == concat16 && element.size() == 4)
            found = PartOf{PartsBy::udh16, static_cast<std::uint16_t>(element[0] << 8 | element[1]),
                           element[2], element[3]};
    }
    if (!found)
        return std::nullopt;
    return checkedPart(*found, "the UDH says", data);
}

// The sar_ TLVs: all three, or none.
std::optional<PartOf> sarPart(const Tlvs& tlvs, UserData& data) {
    std::optional<std::uint16_t> reference = sarMsgRefNum(tlvs);
    std::optional<std::uint8_t> total = sarTotalSegments(tlvs);
    std::optional<std::uint8_t> number = sarSegmentSeqnum(tlvs);
    if (!reference && !total && !number)
        return std::nullopt;
    if (!reference || !total || !number) {
        data.problems.push_back("the sar_ TLVs are not all there (sar_msg_ref_num, "
                                "sar_total_segments, sar_segment_seqnum): the message is taken "
                                "as one of its own");
        return std::nullopt;
    }
    return checkedPart({PartsBy::sar, *reference, *total, *number}, "the sar_ TLVs say", data);
}

} // namespace

UserData userData(const DeliverSm& message) {
    UserData data;
    data.octets = textOctets(message);
    if (message.esmClass & esmUdhIndicator) {
        if (data.octets.empty()) {
            data.problems.push_back("esm_class says a UDH comes, but the message is empty");
        } else if (std::size_t length = data.octets[0]; length + 1 > data.octets.size()) {
            data.problems.push_back(
                "the UDH's length (" + counted(length, "octet") + ") runs past the message's " +
                counted(data.octets.size(), "octet") + ": its text is not read");
            data.octets = {};
            return data;
        } else {
            data.part = concatenation(data.octets.subspan(1, length), data);
            data.octets = data.octets.subspan(1 + length);
        }
    }
    if (!data.part)
        data.part = sarPart(message.tlvs, data);
    return data;
}

} // namespace telvora::smpp
