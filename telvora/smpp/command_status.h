// The command_status of a PDU: the codes the codec and its session use by name, and every
// code's SMPP name for the about display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace telvora::smpp {

inline constexpr std::uint32_t ESME_ROK = 0x00000000;
inline constexpr std::uint32_t ESME_RINVMSGLEN = 0x00000001;
inline constexpr std::uint32_t ESME_RINVCMDLEN = 0x00000002;
inline constexpr std::uint32_t ESME_RINVCMDID = 0x00000003;
inline constexpr std::uint32_t ESME_RALYBND = 0x00000005;
inline constexpr std::uint32_t ESME_RSYSERR = 0x00000008;
inline constexpr std::uint32_t ESME_RINVSRCADR = 0x0000000A;
inline constexpr std::uint32_t ESME_RINVDSTADR = 0x0000000B;
inline constexpr std::uint32_t ESME_RINVMSGID = 0x0000000C;
inline constexpr std::uint32_t ESME_RBINDFAIL = 0x0000000D;
inline constexpr std::uint32_t ESME_RINVPASWD = 0x0000000E;
inline constexpr std::uint32_t ESME_RINVSYSID = 0x0000000F;
inline constexpr std::uint32_t ESME_RMSGQFUL = 0x00000014;
inline constexpr std::uint32_t ESME_RINVSERTYP = 0x00000015;
inline constexpr std::uint32_t ESME_RINVSYSTYP = 0x00000053;
inline constexpr std::uint32_t ESME_RTHROTTLED = 0x00000058;
inline constexpr std::uint32_t ESME_RINVSCHED = 0x00000061;
inline constexpr std::uint32_t ESME_RINVEXPIRY = 0x00000062;
inline constexpr std::uint32_t ESME_RX_T_APPN = 0x00000064;
inline constexpr std::uint32_t ESME_RINVOPTPARSTREAM = 0x000000C0;
inline constexpr std::uint32_t ESME_RINVPARLEN = 0x000000C2;

// The SMPP name of a code ("ESME_RTHROTTLED"); nothing for a code SMPP does not name (an
// SMSC's own codes among them).
std::optional<std::string_view> commandStatusName(std::uint32_t status);

// A code for the about display: "ESME_RINVPASWD (0x0000000E)", or "0x00000400" for one
// without a name.
std::string commandStatusText(std::uint32_t status);

} // namespace telvora::smpp
