// A message's text in UTF-8, from its octets by their data_coding: 0 (the GSM 7-bit default
// alphabet, one septet an octet, with its extension table), 1 (ASCII), 3 (Latin-1), 8 (UCS-2,
// big endian), and 0xF0 to 0xF3 (GSM 7-bit with a message class). Any other coding is not
// read: the text then names it and its size, "[data_coding 4: 12 octets]".
#pragma once

#include "telvora/smpp/message.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace telvora::smpp {

struct MessageText {
    std::string text;    // UTF-8, always valid
    bool decoded = true; // false: a coding not read here, which the text names
    // What could not be read, in words; such characters are U+FFFD in the text.
    std::vector<std::string> problems;
    bool operator==(const MessageText&) const = default;
};

MessageText decodeText(std::uint8_t dataCoding, std::span<const std::uint8_t> octets);

// The text of a reply in one part, or of one part: its user data (user_data.h), decoded. The
// user data's problems come first.
MessageText messageText(const DeliverSm& message);

// The character c (a code point that is no surrogate, at most U+10FFFF) in UTF-8 at the end
// of text.
void appendUtf8(std::string& text, char32_t c);

} // namespace telvora::smpp
