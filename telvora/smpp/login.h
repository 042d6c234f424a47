// The account a session binds with (bind_transceiver), what is checked before anything goes,
// and the gateway's refusals in words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace telvora::smpp {

struct Login {
    std::string systemId;   // the account's name at the gateway
    std::string password;   // the PIN: never in a reason, wiped from every PDU that held it
    std::string systemType; // often ""
};

// Why the login cannot be sent at all; nothing when it can. The gateway glue asks before it
// connects; the session asks again before its bind goes.
std::optional<std::string> loginProblem(const Login& login);

// Why the gateway refused the bind: the command_status of its bind_transceiver_resp.
std::string bindRefusal(std::uint32_t status);
// The same, when it answered the bind with generic_nack (a gateway that takes no transceiver
// bind may).
std::string bindNack(std::uint32_t status);

} // namespace telvora::smpp
