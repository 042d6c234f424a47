// The PDUs an SMSC sends, read from the octets of one whole PDU (as the framer hands them
// out). A peer's PDU that cannot be read is a fault in words, never a read past its end.
#pragma once

#include "telvora/smpp/fault.h"
#include "telvora/smpp/message.h"
#include "telvora/smpp/pdu_header.h"
#include "telvora/smpp/tlv.h"

#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace telvora::smpp {

// enquire_link, enquire_link_resp, unbind, unbind_resp, generic_nack: the header says it all.
struct NoBody {
    bool operator==(const NoBody&) const = default;
};
// A command this codec does not read: a request is answered with generic_nack.
struct Unknown {
    bool operator==(const Unknown&) const = default;
};

struct BindTransceiverResp {
    std::string systemId; // the SMSC's; "" when a refusal came without it
    Tlvs tlvs;            // sc_interface_version among them
    bool operator==(const BindTransceiverResp&) const = default;
};

struct SubmitSmResp {
    std::string messageId; // the id receipts name; "" when a refusal came without it
    bool operator==(const SubmitSmResp&) const = default;
};

struct Decoded {
    Header header; // all zero when the octets were shorter than a header
    std::variant<NoBody, Unknown, BindTransceiverResp, SubmitSmResp, DeliverSm, Fault> body;
};

// The PDU's header and its body, or its header and why its body cannot be read. Octets after
// the fields of a PDU that carries no TLVs are left unread (later SMPP versions add TLVs to
// some answers); in deliver_sm and bind_transceiver_resp they must be whole TLVs.
Decoded decode(std::span<const std::uint8_t> pdu);

} // namespace telvora::smpp
