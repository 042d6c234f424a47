// A deliver_sm's user data: its octets (short_message, or message_payload when short_message is
// empty) with the UDH taken off when esm_class says there is one, and which part of a longer
// message it is: the UDH's concatenation element, or else the sar_ TLVs.
#pragma once

#include "telvora/smpp/message.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace telvora::smpp {

// esm_class 0x40: the user data starts with a UDH.
inline constexpr std::uint8_t esmUdhIndicator = 0x40;

// Where a part's number and reference come from; parts of one message come the same way.
enum class PartsBy { udh8, udh16, sar };

struct PartOf {
    PartsBy by = PartsBy::udh8;
    std::uint16_t reference = 0; // the same in every part of one message
    std::uint8_t total = 0;      // 2 to 255
    std::uint8_t number = 0;     // 1 to total
    bool operator==(const PartOf&) const = default;
};

struct UserData {
    std::span<const std::uint8_t> octets; // into the message: the text's octets, UDH taken off
    std::optional<PartOf> part;           // nothing: a message in one part
    // What could not be read, in words: a UDH that runs past the message (its text is then not
    // read), an element that runs past the UDH, a concatenation or sar_ TLVs that do not hold
    // together (the message is then taken as one of its own).
    std::vector<std::string> problems;
};

// The user data of the message; it points into message, which must outlive it.
UserData userData(const DeliverSm& message);

} // namespace telvora::smpp
