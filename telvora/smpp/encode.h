// The PDUs a client (ESME) sends, as the octets to write to the connection; and the few an
// SMSC sends, for a test gateway to answer a session with. Each refuses (EncodeError, in
// words) a field that SMPP does not allow, before writing anything.
#pragma once

#include "telvora/smpp/command_status.h"
#include "telvora/smpp/fault.h"
#include "telvora/smpp/message.h"
#include "telvora/smpp/pdu_header.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace telvora::smpp {

struct BindTransceiver {
    std::string systemId;   // up to 15 characters
    std::string password;   // up to 8 characters
    std::string systemType; // up to 12 characters; often ""
    Address addressRange;   // address up to 40 characters; often ""
};

// interface_version is 0x34. The octets hold the password: wipe them once written.
Octets encodeBindTransceiver(std::uint32_t sequence, const BindTransceiver& bind);
// Refuses a time that is neither 16 characters nor "", a short_message over 254 octets, and a
// short_message beside a message_payload TLV (SMPP takes one or the other).
Octets encodeSubmitSm(std::uint32_t sequence, const SubmitSm& message);
Octets encodeEnquireLink(std::uint32_t sequence);
Octets encodeUnbind(std::uint32_t sequence);

// The answers: sequence is the request's.
Octets encodeEnquireLinkResp(std::uint32_t sequence);
Octets encodeUnbindResp(std::uint32_t sequence);
// A deliver_sm_resp's message_id is empty.
Octets encodeDeliverSmResp(std::uint32_t sequence, std::uint32_t status = ESME_ROK);
// The answer to a PDU that cannot be answered otherwise: an unknown command
// (ESME_RINVCMDID), a broken one (the decoding fault's status).
Octets encodeGenericNack(std::uint32_t sequence, std::uint32_t status);

// The SMSC's side. A refusal (status other than ESME_ROK) is the header alone, as SMPP lays it
// out; decode() reads either.
Octets encodeBindTransceiverResp(std::uint32_t sequence, std::uint32_t status,
                                 std::string_view systemId, const Tlvs& tlvs = {});
Octets encodeSubmitSmResp(std::uint32_t sequence, std::uint32_t status, std::string_view messageId);
// The same fields as submit_sm, and the same refusals.
Octets encodeDeliverSm(std::uint32_t sequence, const DeliverSm& message);

} // namespace telvora::smpp
