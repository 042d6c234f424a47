/*
 * Turns the octets of one whole PDU into a Decoded. decode() settles the header and the length
 * first, then readBody() picks a reader by command_id, and that reader takes its fields in turn
 * from one shared OctetReader. The readers do not check after each field: a failure stays with the
 * OctetReader, and decode() asks for it once at the end and puts it in place of the body.
 */
#include "telvora/smpp/decode.h"
#include "telvora/smpp/counted.h"
#include "telvora/smpp/command_status.h"
#include "telvora/smpp/fields.h"
#include "telvora/smpp/octet_reader.h"

namespace telvora::smpp {
namespace {

// A refusal may come as a header alone: SMPP leaves these answers' bodies out when
// command_status is an error.
bool refusedWithoutBody(const Header& header, const OctetReader& body) {
    // Both must hold: an error status with octets after the header is still read field by field,
    // and ESME_ROK with no body gets no exemption.
    return header.commandStatus != ESME_ROK && body.left() == 0;
}

BindTransceiverResp readBindTransceiverResp(OctetReader& body, const Header& header) {
    BindTransceiverResp resp;
    if (refusedWithoutBody(header, body))
        return resp;
    resp.systemId = body.cString(field::systemId);
    resp.tlvs = readTlvs(body);
    return resp;
}

SubmitSmResp readSubmitSmResp(OctetReader& body, const Header& header) {
    SubmitSmResp resp;
    if (refusedWithoutBody(header, body))
        return resp;
    resp.messageId = body.cString(field::messageId);
    return resp;
}

// The prefix is separate from the field because the names differ: for the destination the reasons
// say dest_addr_ton and dest_addr_npi, but destination_addr.
Address readAddress(OctetReader& body, std::string_view prefix, const CStringField& field) {
    Address address;
    address.ton = body.u8(std::string(prefix) + "_addr_ton");
    address.npi = body.u8(std::string(prefix) + "_addr_npi");
    address.address = body.cString(field);
    return address;
}

Octets readShortMessage(OctetReader& body) {
    std::uint8_t length = body.u8("sm_length");
    // sm_length is one octet, so 255 is the one value refused here.
    if (length > longestShortMessage)
        body.fail("the " + body.pdu() + "'s sm_length is " + std::to_string(length) +
                      "; SMPP allows " + std::to_string(longestShortMessage),
                  ESME_RINVMSGLEN);
    return body.octets(length, "short_message", ESME_RINVMSGLEN);
}

// No field before the TLVs carries a tag, so these calls must stay in wire order, the one
// encodeMessage() writes: a swapped pair would misread what follows.
DeliverSm readDeliverSm(OctetReader& body) {
    DeliverSm message;
    message.serviceType = body.cString(field::serviceType);
    message.source = readAddress(body, "source", field::sourceAddr);
    message.destination = readAddress(body, "dest", field::destinationAddr);
    message.esmClass = body.u8("esm_class");
    message.protocolId = body.u8("protocol_id");
    message.priorityFlag = body.u8("priority_flag");
    message.scheduleDeliveryTime = body.cString(field::scheduleDeliveryTime);
    message.validityPeriod = body.cString(field::validityPeriod);
    message.registeredDelivery = body.u8("registered_delivery");
    message.replaceIfPresentFlag = body.u8("replace_if_present_flag");
    message.dataCoding = body.u8("data_coding");
    message.smDefaultMsgId = body.u8("sm_default_msg_id");
    message.shortMessage = readShortMessage(body);
    message.tlvs = readTlvs(body);
    return message;
}

// The body of a whole PDU, by its command_id.
decltype(Decoded::body) readBody(OctetReader& body, const Header& header) {
    switch (header.commandId) {
    case command::bindTransceiverResp:
        return readBindTransceiverResp(body, header);
    case command::submitSmResp:
        return readSubmitSmResp(body, header);
    case command::deliverSm:
        return readDeliverSm(body);
    case command::enquireLink:
    case command::enquireLinkResp:
    case command::unbind:
    case command::unbindResp:
    case command::genericNack:
        return NoBody{};
    }
    // Unknown is no fault: the PDU was whole, and a submit_sm or a bind_transceiver, which this
    // codec writes but does not read, ends here too.
    return Unknown{};
}

} // namespace

Decoded decode(std::span<const std::uint8_t> pdu) {
    if (pdu.size() < headerSize)
        return {{},
                Fault{"a PDU of " + counted(pdu.size(), "octet") +
                          " is shorter than its 16-octet header",
                      ESME_RINVCMDLEN}};
    Decoded decoded{readHeader(pdu.first<headerSize>()), NoBody{}};
    // The header is kept beside the fault, so the caller still sees which PDU it was: 38 octets
    // that claim to be 40 are refused with ESME_RINVCMDLEN.
    if (decoded.header.commandLength != pdu.size()) {
        decoded.body = Fault{"the " + commandName(decoded.header.commandId) + "'s command_length " +
                                 "is " + std::to_string(decoded.header.commandLength) + ", but " +
                                 counted(pdu.size(), "octet") + " came",
                             ESME_RINVCMDLEN};
        return decoded;
    }
    OctetReader body(pdu.subspan(headerSize), commandName(decoded.header.commandId));
    decoded.body = readBody(body, decoded.header);
    // A body that failed midway is only partly filled; the fault replaces all of it.
    if (body.fault())
        decoded.body = *body.fault();
    return decoded;
}

} // namespace telvora::smpp
