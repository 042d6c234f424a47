// Why a PDU could not be read, or written.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace telvora::smpp {

// A PDU (or the stream) that came and cannot be read. Decoding returns it: a peer's bytes are
// never trusted.
struct Fault {
    std::string reason;       // in words, e.g. "the submit_sm_resp's message_id has no end"
    std::uint32_t status = 0; // the command_status an answer to the PDU refuses it with
    bool operator==(const Fault&) const = default;
};

// A PDU to send that SMPP does not allow: a field longer than its limit, a NUL inside a text.
// Encoding throws it; its words name the field and the sizes, never the value (a password).
class EncodeError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

} // namespace telvora::smpp
