// PDUs written as hex, a blank between fields, for the SMPP codec's tables.
#pragma once

#include "telvora/smpp/message.h"
#include "telvora/smpp/pdu_header.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace smpp_test {

using telvora::smpp::Octets;

// "0000 10" is {0x00, 0x00, 0x10}; blanks are left out.
inline Octets hex(std::string_view text) {
    Octets octets;
    std::string digits;
    for (char c : text)
        if (c != ' ')
            digits += c;
    if (digits.size() % 2 != 0)
        throw std::invalid_argument("odd number of hex digits: " + std::string(text));
    for (size_t i = 0; i < digits.size(); i += 2)
        octets.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return octets;
}

// Lower-case hex, as the expected octets are written, for comparisons that show the octets.
inline std::string hexOf(const Octets& octets) {
    std::string text;
    char two[3];
    for (std::uint8_t octet : octets) {
        std::snprintf(two, sizeof two, "%02x", octet);
        text += two;
    }
    return text;
}

inline std::string hexOf(std::string_view text) {
    return hexOf(hex(text));
}

// A whole PDU around a body written as hex, its command_length counted.
inline Octets pdu(std::uint32_t commandId, std::uint32_t status, std::uint32_t sequence,
                  std::string_view body) {
    Octets octets;
    Octets fields = hex(body);
    auto put = [&octets](std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            octets.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    put(static_cast<std::uint32_t>(telvora::smpp::headerSize + fields.size()));
    put(commandId);
    put(status);
    put(sequence);
    octets.insert(octets.end(), fields.begin(), fields.end());
    return octets;
}

// Text as the octets of a field.
inline Octets octetsOf(std::string_view text) {
    return Octets(text.begin(), text.end());
}

// A short message with each one-octet field its own value, so that two fields read or written
// in each other's place show.
inline telvora::smpp::Message everyField(telvora::smpp::Address source,
                                         telvora::smpp::Address destination,
                                         std::string scheduleDeliveryTime) {
    telvora::smpp::Message message;
    message.serviceType = "WAP";
    message.source = std::move(source);
    message.destination = std::move(destination);
    message.esmClass = 0x40;
    message.protocolId = 6;
    message.priorityFlag = 7;
    message.scheduleDeliveryTime = std::move(scheduleDeliveryTime);
    message.validityPeriod = "000001000000000R";
    message.registeredDelivery = 8;
    message.replaceIfPresentFlag = 9;
    message.dataCoding = 10;
    message.smDefaultMsgId = 11;
    message.shortMessage = {0x05, 0x00, 0x03, 0x2A, 0x02, 0x01, 'H', 'i'};
    return message;
}

// A receipt of message "1a2b3c" as the test SMSC sends it: its id in the text and in
// receipted_message_id, message_state DELIVERED.
inline telvora::smpp::DeliverSm receipt() {
    namespace tag = telvora::smpp::tag;
    telvora::smpp::DeliverSm message;
    message.source = {1, 1, "491701234567"};
    message.destination = {5, 0, "smsdesk"};
    message.esmClass = 0x04;
    message.shortMessage = octetsOf("id:1a2b3c stat:DELIVRD err:000");
    message.tlvs = {{tag::receiptedMessageId, octetsOf(std::string("1a2b3c\0", 7))},
                    {tag::messageState, {0x02}}};
    return message;
}

} // namespace smpp_test
