// A short message as submit_sm sends it and deliver_sm brings it (a receipt, a reply): the
// two PDUs have the same fields in the same order.
#pragma once

#include "telvora/smpp/pdu_header.h"
#include "telvora/smpp/tlv.h"

#include <cstdint>
#include <string>

namespace telvora::smpp {

struct Address {
    std::uint8_t ton = 0; // type of number: 1 international, 5 alphanumeric, ...
    std::uint8_t npi = 0; // numbering plan: 1 ISDN (E.164), ...
    std::string address;  // up to 20 characters
    bool operator==(const Address&) const = default;
};

struct Message {
    std::string serviceType; // up to 5 characters; "" the SMSC's default
    Address source;
    Address destination;
    std::uint8_t esmClass = 0; // 0x40: short_message starts with a UDH; 0x04: a receipt
    std::uint8_t protocolId = 0;
    std::uint8_t priorityFlag = 0;
    std::string scheduleDeliveryTime;    // 16 characters, or "" for at once
    std::string validityPeriod;          // 16 characters, or "" for the SMSC's default
    std::uint8_t registeredDelivery = 0; // 1: ask for a receipt
    std::uint8_t replaceIfPresentFlag = 0;
    std::uint8_t dataCoding = 0; // 0 the SMSC's default alphabet, 3 Latin-1, 8 UCS-2
    std::uint8_t smDefaultMsgId = 0;
    Octets shortMessage; // up to 254 octets; sm_length is its size
    Tlvs tlvs;

    bool operator==(const Message&) const = default;
};

using SubmitSm = Message;
using DeliverSm = Message;

// A deliver_sm (a receipt, a reply) and the sequence_number its answer must carry.
struct Delivered {
    std::uint32_t sequence = 0;
    DeliverSm message;
};

} // namespace telvora::smpp
