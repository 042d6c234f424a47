// Cuts the octets that come off a connection, in whatever pieces they come, into whole PDUs.
// A session adds what each read gave, then takes next() until it needs more: each PDU goes to
// decode() (decode.h), a fault closes the connection. When a read says the connection ended,
// cut() says whether it cut a PDU.
#pragma once

#include "telvora/smpp/pdu_header.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace telvora::smpp {

struct Frame {
    enum class Kind {
        needsMore, // no whole PDU yet: read more from the connection
        pdu,       // pdu holds one, its header included (decode() reads it)
        fault,     // the stream cannot go on: close the connection
    };
    Kind kind = Kind::needsMore;
    Octets pdu;
    std::string fault; // why, in words
};

class Framer {
  public:
    // The octets just read.
    void add(std::span<const std::uint8_t> octets);
    // The next whole PDU, if one is there. A command_length below 16 or above longestPdu
    // leaves no way to find the next PDU: the fault then stays, whatever comes after it.
    Frame next();
    // Once the connection has ended: why the octets held are no whole PDU ("the connection
    // ended 10 octets into a PDU of 40"); nothing when it ended between two PDUs.
    std::optional<std::string> cut() const;

  private:
    std::size_t held() const { return octets_.size() - start_; }

    Octets octets_;
    std::size_t start_ = 0; // where the next PDU starts in octets_
    std::optional<std::string> fault_;
};

} // namespace telvora::smpp
