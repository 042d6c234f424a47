/*
 * Builds a PDU in one buffer: the constructor lays down the 16 header octets, the writes append
 * behind them, and finish() goes back to fill in the length. finish() moves the buffer out, so it
 * is the last call on a writer. checkCString() needs no writer, so a value can be checked before
 * one exists.
 */
#include "telvora/smpp/octet_writer.h"
#include "telvora/smpp/counted.h"
#include "telvora/smpp/fault.h"

namespace telvora::smpp {

void checkCString(std::string_view pdu, const CStringField& field, std::string_view value) {
    std::string named = "the " + std::string(pdu) + "'s " + std::string(field.name);
    // field.size counts the NUL, so a field of 9 takes 8 characters at most.
    if (value.size() >= field.size)
        throw EncodeError(named + " is " + counted(value.size(), "character") + "; SMPP allows " +
                          std::to_string(field.size - 1));
    // A NUL would end the field early and shift every field after it.
    if (value.find('\0') != std::string_view::npos)
        throw EncodeError(named + " holds a NUL character");
}

OctetWriter::OctetWriter(std::uint32_t commandId, std::uint32_t status, std::uint32_t sequence,
                         std::size_t capacity)
    : pdu_(commandName(commandId)) {
    octets_.reserve(capacity);
    u32(0); // command_length, set by finish()
    u32(commandId);
    u32(status);
    u32(sequence);
}

void OctetWriter::u8(std::uint8_t value) {
    octets_.push_back(value);
}

void OctetWriter::u16(std::uint16_t value) {
    // The casts keep the low eight bits: 0x1403 is written as 0x14, 0x03.
    octets_.push_back(static_cast<std::uint8_t>(value >> 8));
    octets_.push_back(static_cast<std::uint8_t>(value));
}

void OctetWriter::u32(std::uint32_t value) {
    u16(static_cast<std::uint16_t>(value >> 16));
    u16(static_cast<std::uint16_t>(value));
}

void OctetWriter::cString(const CStringField& field, std::string_view value) {
    // Checked before anything is appended, so a refused value leaves the PDU as it was.
    checkCString(pdu_, field, value);
    octets_.insert(octets_.end(), value.begin(), value.end());
    octets_.push_back(0);
}

void OctetWriter::octets(std::span<const std::uint8_t> value) {
    octets_.insert(octets_.end(), value.begin(), value.end());
}

Octets OctetWriter::finish() && {
    if (octets_.size() > longestPdu)
        throw EncodeError("the " + pdu_ + " would be " + counted(octets_.size(), "octet") +
                          "; the longest PDU sent is " + std::to_string(longestPdu));
    auto length = static_cast<std::uint32_t>(octets_.size());
    // The shifts are 24, 16, 8 and 0: a PDU of 300 octets starts 00 00 01 2C. The constructor's
    // placeholder ensures these four octets exist.
    for (int i = 0; i < 4; ++i)
        octets_[i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    return std::move(octets_);
}

} // namespace telvora::smpp
