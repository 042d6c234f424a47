// How a message text splits into SMS: which coding it goes in, and the stretch of the text that
// each SMS carries. Both sides use it: the library to send the parts, the programs to refuse a
// text longer than a message may be. Pure: no Win32, nothing of either side.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace api {

// The most SMS that one message may take. A longer text is refused, not sent.
constexpr std::size_t maxSmsParts = 10;

// GSM 7-bit: 160 septets in a single SMS; 153 in each part of a longer message (the
// concatenation header takes the rest).
constexpr std::size_t gsmSingleSeptets = 160;
constexpr std::size_t gsmPartSeptets = 153;
// UCS-2: 70 UTF-16 units in a single SMS; 67 in each part.
constexpr std::size_t ucs2SingleUnits = 70;
constexpr std::size_t ucs2PartUnits = 67;

enum class SmsCoding { Gsm7, Ucs2 };

// A stretch of the text, [begin, end) in UTF-16 units.
struct SmsPart {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const SmsPart&) const = default;
};

struct SmsParts {
    SmsCoding coding = SmsCoding::Gsm7;
    // One entry per SMS, in order, together the whole text. An empty text is one empty SMS.
    std::vector<SmsPart> parts;
};

// Septets a UTF-16 unit takes in GSM 7-bit: 1 in the default alphabet, 2 in the extension
// table (an escape and the character), 0 when GSM 7-bit has no such character.
std::size_t gsmSeptets(wchar_t c);

// The GSM 7-bit codes of a text of that alphabet and its extension, one septet an octet (the
// "unpacked" form that SMPP's default coding carries): an extension character as the escape
// 0x1B and its code. A character outside both is left out (smsParts has made such a text UCS-2).
std::string gsmCodes(std::wstring_view text);

// Splits a UTF-16 text. One character outside the GSM alphabet makes the whole text UCS-2. A
// part never ends inside a surrogate pair, nor between an escape and its character.
SmsParts smsParts(std::wstring_view text);

} // namespace api
