// The C-octet strings of the PDUs this codec reads and writes: each one's longest size, its
// closing NUL included, as SMPP 3.4 sets it. Encoding refuses a longer value, decoding a field
// with no NUL inside that size: the one table for both directions.
#pragma once

#include "telvora/smpp/command_status.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace telvora::smpp {

struct CStringField {
    std::string_view name; // as SMPP names it, for the reasons in words
    std::size_t size;      // the most octets it takes, the NUL included
    std::uint32_t status;  // what an answer refuses a field that does not fit with
};

namespace field {
inline constexpr CStringField systemId{"system_id", 16, ESME_RINVSYSID};
inline constexpr CStringField password{"password", 9, ESME_RINVPASWD};
inline constexpr CStringField systemType{"system_type", 13, ESME_RINVSYSTYP};
inline constexpr CStringField addressRange{"address_range", 41, ESME_RINVSRCADR};
inline constexpr CStringField serviceType{"service_type", 6, ESME_RINVSERTYP};
inline constexpr CStringField sourceAddr{"source_addr", 21, ESME_RINVSRCADR};
inline constexpr CStringField destinationAddr{"destination_addr", 21, ESME_RINVDSTADR};
// A time is 16 characters or none ("" : at once, or the SMSC's default validity).
inline constexpr CStringField scheduleDeliveryTime{"schedule_delivery_time", 17, ESME_RINVSCHED};
inline constexpr CStringField validityPeriod{"validity_period", 17, ESME_RINVEXPIRY};
inline constexpr CStringField messageId{"message_id", 65, ESME_RINVMSGID};
} // namespace field

// short_message: sm_length is one octet, and SMPP allows at most 254 of them.
inline constexpr std::size_t longestShortMessage = 254;

} // namespace telvora::smpp
