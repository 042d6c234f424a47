// The 16 octets that start every SMPP PDU, the commands they name, and the octets a PDU is
// made of. Pure C++ with no Windows header: the codec builds natively as well, where it is
// tested and fuzzed (tests/native/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace telvora::smpp {

using Octets = std::vector<std::uint8_t>;

// Every field is a 32-bit integer, most significant octet first.
struct Header {
    std::uint32_t commandLength = 0; // the whole PDU, these 16 octets included
    std::uint32_t commandId = 0;
    std::uint32_t commandStatus = 0;
    std::uint32_t sequenceNumber = 0;
    bool operator==(const Header&) const = default;
};

inline constexpr std::size_t headerSize = 16;
// The longest PDU read or written. SMPP sets no limit, but a short message is at most 254
// octets and a long text goes in segments: a longer PDU is a broken or hostile peer, and a
// command_length of gigabytes is never waited for.
inline constexpr std::size_t longestPdu = 64 * 1024;

namespace command {
inline constexpr std::uint32_t genericNack = 0x80000000;
inline constexpr std::uint32_t submitSm = 0x00000004;
inline constexpr std::uint32_t submitSmResp = 0x80000004;
inline constexpr std::uint32_t deliverSm = 0x00000005;
inline constexpr std::uint32_t deliverSmResp = 0x80000005;
inline constexpr std::uint32_t unbind = 0x00000006;
inline constexpr std::uint32_t unbindResp = 0x80000006;
inline constexpr std::uint32_t bindTransceiver = 0x00000009;
inline constexpr std::uint32_t bindTransceiverResp = 0x80000009;
inline constexpr std::uint32_t enquireLink = 0x00000015;
inline constexpr std::uint32_t enquireLinkResp = 0x80000015;
} // namespace command

// The command's SMPP name ("submit_sm_resp"), or "command 0x00000103" for one the codec does
// not know.
std::string commandName(std::uint32_t commandId);

// The 32-bit integer at octets[0..3], most significant octet first.
std::uint32_t bigEndian32(std::span<const std::uint8_t, 4> octets);

// The header of a PDU of at least headerSize octets.
Header readHeader(std::span<const std::uint8_t, headerSize> pdu);

} // namespace telvora::smpp
