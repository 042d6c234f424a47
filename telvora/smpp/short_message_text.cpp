/*
 * Turns the octets of an SMS into UTF-8, with the reader that its data_coding selects. The readers
 * work out code points and pass them to appendUtf8(); what they cannot map becomes U+FFFD and is
 * told in the problems, so bad input never stops the decoding. A data_coding with no reader gives
 * a bracketed note in place of the text. No state is kept between calls, so each part of a longer
 * reply can be decoded by itself.
 */
#include "telvora/smpp/short_message_text.h"
#include "telvora/smpp/counted.h"
#include "telvora/smpp/user_data.h"

#include <string_view>

namespace telvora::smpp {
namespace {

constexpr char32_t replacement = 0xFFFD;

// GSM 03.38's default alphabet, each character at its septet. The escape (0x1B) reaches the
// extension table; one that reaches nothing shows as a space, as a phone shows it.
constexpr std::u32string_view gsmDefault =
    U"@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞ"
    U" "
    U"ÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?"
    U"¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà";
// gsm() indexes the table with values up to 0x7F and no further check, so it must have all 128
// places; one character too few or too many stops the build.
static_assert(gsmDefault.size() == 128);
constexpr std::uint8_t gsmEscape = 0x1B;

struct Extension {
    std::uint8_t septet;
    char32_t c;
};
constexpr Extension gsmExtension[] = {{0x0A, U'\f'}, {0x14, U'^'}, {0x28, U'{'}, {0x29, U'}'},
                                      {0x2F, U'\\'}, {0x3C, U'['}, {0x3D, U'~'}, {0x3E, U']'},
                                      {0x40, U'|'},  {0x65, U'€'}};

char32_t extensionOf(std::uint8_t septet) {
    for (const Extension& e : gsmExtension)
        if (e.septet == septet)
            return e.c;
    // 0 can mean "none" because no entry of the table maps to U+0000.
    return 0;
}

// "3 octets are above 0x7F, outside the GSM alphabet: each is shown as U+FFFD".
void countProblem(MessageText& result, std::size_t count, std::string_view unit,
                  std::string_view what) {
    if (count > 0)
        result.problems.push_back(counted(count, unit) + (count == 1 ? " is " : " are ") +
                                  std::string(what) + ": each is shown as U+FFFD");
}

// An escape takes the next septet from the extension table; a septet that has none there is
// shown from the default alphabet, without the escape.
MessageText gsm(std::span<const std::uint8_t> octets) {
    // Each septet is read from an octet of its own, not from packed bits.
    MessageText result;
    std::size_t notSeptets = 0;
    for (std::size_t i = 0; i < octets.size(); ++i) {
        std::uint8_t septet = octets[i];
        if (septet > 0x7F) {
            ++notSeptets;
            appendUtf8(result.text, replacement);
            continue;
        }
        // 0x1B 0x65 gives the euro sign, and 0x1B 0x41, not in the extension table, gives "A". An
        // escape that comes last, or before another escape or an octet above 0x7F, falls through
        // to the table's space, and the next octet is read by itself: 0x1B 0x1B 0x65 gives a space
        // and the euro sign.
        if (septet == gsmEscape && i + 1 < octets.size() && octets[i + 1] <= 0x7F &&
            octets[i + 1] != gsmEscape) {
            septet = octets[++i];
            char32_t extended = extensionOf(septet);
            appendUtf8(result.text, extended ? extended : gsmDefault[septet]);
            continue;
        }
        appendUtf8(result.text, gsmDefault[septet]);
    }
    countProblem(result, notSeptets, "octet", "above 0x7F, outside the GSM alphabet");
    return result;
}

MessageText ascii(std::span<const std::uint8_t> octets) {
    MessageText result;
    std::size_t notAscii = 0;
    for (std::uint8_t octet : octets) {
        notAscii += octet > 0x7F;
        appendUtf8(result.text, octet > 0x7F ? replacement : octet);
    }
    countProblem(result, notAscii, "octet", "above 0x7F, outside ASCII");
    return result;
}

MessageText latin1(std::span<const std::uint8_t> octets) {
    MessageText result;
    // Latin-1 octets equal the first 256 code points, so each maps directly and no problem can
    // arise.
    for (std::uint8_t octet : octets)
        appendUtf8(result.text, octet);
    return result;
}

bool isHigh(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLow(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// UCS-2 as phones send it, which is UTF-16: a pair of surrogates is one character.
MessageText ucs2(std::span<const std::uint8_t> octets) {
    MessageText result;
    // An odd last octet is left out of the units here and dealt with after the loop.
    std::size_t units = octets.size() / 2;
    // The high octet comes first: 0x20 0xAC is U+20AC.
    auto unit = [&](std::size_t i) -> char32_t { return octets[2 * i] << 8 | octets[2 * i + 1]; };
    std::size_t lone = 0;
    for (std::size_t i = 0; i < units; ++i) {
        char32_t c = unit(i);
        if (isHigh(c) && i + 1 < units && isLow(unit(i + 1))) {
            // The ++i consumes the low half. For 0xD83D 0xDE00: 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            appendUtf8(result.text, 0x10000 + ((c - 0xD800) << 10) + (unit(++i) - 0xDC00));
        } else if (isHigh(c) || isLow(c)) {
            // Only the lone half is consumed: 0xD83D 0x0041 gives U+FFFD and then "A".
            ++lone;
            appendUtf8(result.text, replacement);
        } else {
            appendUtf8(result.text, c);
        }
    }
    countProblem(result, lone, "surrogate", "alone in the UCS-2");
    if (octets.size() % 2 != 0) {
        appendUtf8(result.text, replacement);
        result.problems.push_back("UCS-2 takes octets in twos, and " +
                                  counted(octets.size(), "octet") +
                                  " came: the last is shown as U+FFFD");
    }
    return result;
}

MessageText notRead(std::uint8_t dataCoding, std::size_t size) {
    MessageText result;
    // Adds no problem: decoded is false and the text itself names the data_coding and the size.
    result.decoded = false;
    result.text =
        "[data_coding " + std::to_string(dataCoding) + ": " + counted(size, "octet") + "]";
    return result;
}

} // namespace

void appendUtf8(std::string& text, char32_t c) {
    // c must be no surrogate, since none is caught here; ucs2() replaces lone ones before it
    // calls.
    auto put = [&text](unsigned value) { text += static_cast<char>(value); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        // The first octet's high bits tell the length and each later octet carries six bits:
        // U+00E9 becomes 0xC3 0xA9.
        put(0xC0 | c >> 6);
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC becomes 0xE2 0x82 0xAC.
        put(0xE0 | c >> 12);
        put(0x80 | (c >> 6 & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        // U+1F600 becomes 0xF0 0x9F 0x98 0x80.
        put(0xF0 | c >> 18);
        put(0x80 | (c >> 12 & 0x3F));
        put(0x80 | (c >> 6 & 0x3F));
        put(0x80 | (c & 0x3F));
    }
}

MessageText decodeText(std::uint8_t dataCoding, std::span<const std::uint8_t> octets) {
    switch (dataCoding) {
    case 0x00:
    case 0xF0:
    case 0xF1:
    case 0xF2:
    case 0xF3:
        return gsm(octets);
    case 0x01:
        return ascii(octets);
    case 0x03:
        return latin1(octets);
    case 0x08:
        return ucs2(octets);
    }
    return notRead(dataCoding, octets.size());
}

MessageText messageText(const DeliverSm& message) {
    UserData data = userData(message);
    MessageText text = decodeText(message.dataCoding, data.octets);
    // Problems in finding the user data go before those of decoding it, the order ReplyParts keeps
    // too.
    text.problems.insert(text.problems.begin(), data.problems.begin(), data.problems.end());
    return text;
}

} // namespace telvora::smpp
