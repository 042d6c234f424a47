/*
 * Names commands and reads a header's integers out of raw octets. Nothing here judges a value: an
 * unknown id still gets a text, and command_length comes back just as the peer sent it, so its
 * bounds are the caller's to check.
 */
#include "telvora/smpp/pdu_header.h"

#include <cstdio>

namespace telvora::smpp {

std::string commandName(std::uint32_t commandId) {
    switch (commandId) {
    case command::genericNack:
        return "generic_nack";
    case command::submitSm:
        return "submit_sm";
    case command::submitSmResp:
        return "submit_sm_resp";
    case command::deliverSm:
        return "deliver_sm";
    case command::deliverSmResp:
        return "deliver_sm_resp";
    case command::unbind:
        return "unbind";
    case command::unbindResp:
        return "unbind_resp";
    case command::bindTransceiver:
        return "bind_transceiver";
    case command::bindTransceiverResp:
        return "bind_transceiver_resp";
    case command::enquireLink:
        return "enquire_link";
    case command::enquireLinkResp:
        return "enquire_link_resp";
    }
    char text[32];
    // The text takes 18 characters and a NUL, well within the buffer; the cast matches %lX
    // whatever type uint32_t is.
    std::snprintf(text, sizeof text, "command 0x%08lX", static_cast<unsigned long>(commandId));
    return text;
}

std::uint32_t bigEndian32(std::span<const std::uint8_t, 4> octets) {
    // Each octet is widened before its shift; as a plain int, 0x80 << 24 would reach the sign bit.
    // 80 00 00 04 gives 0x80000004.
    return std::uint32_t{octets[0]} << 24 | std::uint32_t{octets[1]} << 16 |
           std::uint32_t{octets[2]} << 8 | std::uint32_t{octets[3]};
}

Header readHeader(std::span<const std::uint8_t, headerSize> pdu) {
    return {bigEndian32(pdu.subspan<0, 4>()), bigEndian32(pdu.subspan<4, 4>()),
            bigEndian32(pdu.subspan<8, 4>()), bigEndian32(pdu.subspan<12, 4>())};
}

} // namespace telvora::smpp
