/*
 * Builds the octets of each PDU with an OctetWriter made from command_id, status and sequence,
 * filled field by field and closed with finish(). submit_sm and deliver_sm share encodeMessage(),
 * and the PDUs without a body share headerOnly(). A refused value throws EncodeError out of the
 * encode function, so the caller gets either a complete PDU or none. The order of the writes is
 * the wire format and has to match the readers in decode.cpp.
 */
#include "telvora/smpp/encode.h"
#include "telvora/smpp/counted.h"
#include "telvora/smpp/fields.h"
#include "telvora/smpp/octet_writer.h"

namespace telvora::smpp {
namespace {

constexpr std::uint8_t interfaceVersion = 0x34;

// The most a bind_transceiver takes: its fields at their longest (the three octets are
// interface_version, addr_ton and addr_npi).
constexpr std::size_t longestBind = headerSize + field::systemId.size + field::password.size +
                                    field::systemType.size + 3 + field::addressRange.size;

// checkCString() refuses what is over the limit; this adds the lower bound. The field's size of 17
// counts the closing NUL, so a time has 16 characters or none: one of 12 fits the field but is
// refused here.
void checkTime(std::string_view pdu, const CStringField& field, const std::string& time) {
    checkCString(pdu, field, time);
    if (!time.empty() && time.size() != field.size - 1)
        throw EncodeError("the " + std::string(pdu) + "'s " + std::string(field.name) + " is " +
                          counted(time.size(), "character") + "; SMPP takes " +
                          std::to_string(field.size - 1) + " or none");
}

// What the writer cannot see field by field.
void checkMessage(std::string_view pdu, const Message& message) {
    checkTime(pdu, field::scheduleDeliveryTime, message.scheduleDeliveryTime);
    checkTime(pdu, field::validityPeriod, message.validityPeriod);
    if (message.shortMessage.size() > longestShortMessage)
        throw EncodeError("the " + std::string(pdu) + "'s short_message is " +
                          counted(message.shortMessage.size(), "octet") + "; SMPP allows " +
                          std::to_string(longestShortMessage));
    // Only the pair is refused: a message with neither goes out with an sm_length of 0.
    if (!message.shortMessage.empty() && messagePayload(message.tlvs))
        throw EncodeError("the " + std::string(pdu) +
                          " has both a short_message and a message_payload");
}

// The address_range of bind_transceiver has the same three-part layout as a message's addresses,
// so this serves both.
void writeAddress(OctetWriter& writer, const CStringField& field, const Address& address) {
    writer.u8(address.ton);
    writer.u8(address.npi);
    writer.cString(field, address.address);
}

Octets headerOnly(std::uint32_t commandId, std::uint32_t status, std::uint32_t sequence) {
    return OctetWriter(commandId, status, sequence).finish();
}

// submit_sm and deliver_sm: the same fields in the same order (message.h).
Octets encodeMessage(std::uint32_t commandId, std::uint32_t sequence, const Message& message) {
    OctetWriter writer(commandId, ESME_ROK, sequence);
    // The writer comes first because the reasons take the PDU's name from it; the message is
    // checked before the first field is added.
    checkMessage(writer.pdu(), message);
    writer.cString(field::serviceType, message.serviceType);
    writeAddress(writer, field::sourceAddr, message.source);
    writeAddress(writer, field::destinationAddr, message.destination);
    writer.u8(message.esmClass);
    writer.u8(message.protocolId);
    writer.u8(message.priorityFlag);
    writer.cString(field::scheduleDeliveryTime, message.scheduleDeliveryTime);
    writer.cString(field::validityPeriod, message.validityPeriod);
    writer.u8(message.registeredDelivery);
    writer.u8(message.replaceIfPresentFlag);
    writer.u8(message.dataCoding);
    writer.u8(message.smDefaultMsgId);
    // checkMessage() has held the size to 254, so the cast loses nothing; unchecked, 300 octets
    // would go out with an sm_length of 44.
    writer.u8(static_cast<std::uint8_t>(message.shortMessage.size()));
    writer.octets(message.shortMessage);
    writeTlvs(writer, message.tlvs);
    return std::move(writer).finish();
}

} // namespace

Octets encodeBindTransceiver(std::uint32_t sequence, const BindTransceiver& bind) {
    // Every field is checked before the first is written: a refusal then leaves no copy of the
    // password behind.
    std::string pdu = commandName(command::bindTransceiver);
    checkCString(pdu, field::systemId, bind.systemId);
    checkCString(pdu, field::password, bind.password);
    checkCString(pdu, field::systemType, bind.systemType);
    checkCString(pdu, field::addressRange, bind.addressRange.address);
    // The checks above keep the PDU within longestBind: 16 + 16 + 9 + 13 + 3 + 41 = 98 octets, the
    // first 16 being the header.
    OctetWriter writer(command::bindTransceiver, ESME_ROK, sequence, longestBind);
    writer.cString(field::systemId, bind.systemId);
    writer.cString(field::password, bind.password);
    writer.cString(field::systemType, bind.systemType);
    writer.u8(interfaceVersion);
    writeAddress(writer, field::addressRange, bind.addressRange);
    return std::move(writer).finish();
}

Octets encodeSubmitSm(std::uint32_t sequence, const SubmitSm& message) {
    return encodeMessage(command::submitSm, sequence, message);
}

Octets encodeEnquireLink(std::uint32_t sequence) {
    return headerOnly(command::enquireLink, ESME_ROK, sequence);
}

Octets encodeUnbind(std::uint32_t sequence) {
    return headerOnly(command::unbind, ESME_ROK, sequence);
}

Octets encodeEnquireLinkResp(std::uint32_t sequence) {
    return headerOnly(command::enquireLinkResp, ESME_ROK, sequence);
}

Octets encodeUnbindResp(std::uint32_t sequence) {
    return headerOnly(command::unbindResp, ESME_ROK, sequence);
}

Octets encodeDeliverSmResp(std::uint32_t sequence, std::uint32_t status) {
    OctetWriter writer(command::deliverSmResp, status, sequence);
    // An empty C-octet string is its closing NUL alone, so this body is one octet; unlike the two
    // SMSC answers below, it is written for an error status too.
    writer.cString(field::messageId, "");
    return std::move(writer).finish();
}

Octets encodeGenericNack(std::uint32_t sequence, std::uint32_t status) {
    return headerOnly(command::genericNack, status, sequence);
}

Octets encodeBindTransceiverResp(std::uint32_t sequence, std::uint32_t status,
                                 std::string_view systemId, const Tlvs& tlvs) {
    OctetWriter writer(command::bindTransceiverResp, status, sequence);
    // On a refusal systemId and tlvs are ignored, not checked; decode() takes the bare header as a
    // BindTransceiverResp with an empty systemId.
    if (status == ESME_ROK) {
        writer.cString(field::systemId, systemId);
        writeTlvs(writer, tlvs);
    }
    return std::move(writer).finish();
}

Octets encodeSubmitSmResp(std::uint32_t sequence, std::uint32_t status,
                          std::string_view messageId) {
    OctetWriter writer(command::submitSmResp, status, sequence);
    // An empty messageId with ESME_ROK still writes its NUL; without it decode() would look for a
    // message_id in an empty body and report a fault.
    if (status == ESME_ROK)
        writer.cString(field::messageId, messageId);
    return std::move(writer).finish();
}

Octets encodeDeliverSm(std::uint32_t sequence, const DeliverSm& message) {
    return encodeMessage(command::deliverSm, sequence, message);
}

} // namespace telvora::smpp
