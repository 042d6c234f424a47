// What a session (session.h) runs over: a byte stream to the gateway, and a clock. The library
// gives it the connection (TCP, a proxy's tunnel, TLS) and the system's clock; the tests a
// scripted gateway and a clock they move themselves. Times are milliseconds on the clock.
#pragma once

#include "telvora/smpp/pdu_header.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace telvora::smpp {

class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::uint64_t now() const = 0;
};

// What a receive found.
struct Received {
    Octets octets; // what came since the last receive; may be none
    // The connection has ended, and why in words ("the gateway closed the connection"); the
    // octets that came before the end are in octets.
    std::optional<std::string> ended;
};

class Transport {
  public:
    virtual ~Transport() = default;

    // Writes every octet by until, or fails and says why. A send that fails has not written
    // them all, so the gateway has no whole PDU of it; the connection is then of no more use.
    virtual std::optional<std::string> send(std::span<const std::uint8_t> octets,
                                            std::uint64_t until) = 0;
    // What has come, without waiting.
    virtual Received receive() = 0;
    // Waits until there is something to receive (octets or the end) or the clock reaches until;
    // true when there is. It may end early, with false, when its owner wakes it (the library's
    // listener is asked to stop).
    virtual bool waitReadable(std::uint64_t until) = 0;
};

} // namespace telvora::smpp
