#include "telvora/smpp/login.h"
#include "telvora/smpp/command_status.h"
#include "telvora/smpp/fault.h"
#include "telvora/smpp/fields.h"
#include "telvora/smpp/octet_writer.h"
#include "telvora/smpp/pdu_header.h"

namespace telvora::smpp {

std::optional<std::string> loginProblem(const Login& login) {
    if (login.password.size() >= field::password.size)
        return "the PIN is longer than the " + std::to_string(field::password.size - 1) +
               " characters SMPP allows";
    // The codec's own checks, without a PDU that would hold the PIN; its words name the field
    // and the sizes, never the value.
    const std::string pdu = commandName(command::bindTransceiver);
    try {
        checkCString(pdu, field::systemId, login.systemId);
        checkCString(pdu, field::password, login.password);
        checkCString(pdu, field::systemType, login.systemType);
    } catch (const EncodeError& refused) {
        return refused.what();
    }
    return std::nullopt;
}

std::string bindRefusal(std::uint32_t status) {
    switch (status) {
    case ESME_RINVPASWD:
        return "the gateway refused the PIN (ESME_RINVPASWD)";
    case ESME_RINVSYSID:
        return "the gateway does not know the account (ESME_RINVSYSID)";
    case ESME_RBINDFAIL:
        return "the gateway refused the login (ESME_RBINDFAIL): ask your provider";
    case ESME_RALYBND:
        // Often a bind of a moment ago that the gateway has not dropped yet.
        return "the gateway has the account logged in already (ESME_RALYBND): try again in a "
               "minute";
    }
    return "the gateway refused the login: " + commandStatusText(status);
}

std::string bindNack(std::uint32_t status) {
    return "the gateway refused the login with generic_nack: " + commandStatusText(status);
}

} // namespace telvora::smpp
