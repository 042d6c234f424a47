/*
 * Encodes a text once into the octets of its SMS parts, then addresses those same octets to each
 * number. smppRecipients drives it: partMessages yields one short_message per part, and a single
 * SubmitSm serves as the template that is copied for each number and part. The coding and the
 * header flag are set once, since they depend on the text alone.
 */
#include "telvora/gateways/smpp_parts.h"

namespace telvora {
namespace {

constexpr std::uint8_t gsmCoding = 0;
constexpr std::uint8_t ucs2Coding = 8;
constexpr std::uint8_t startsWithUdh = 0x40;
constexpr std::uint8_t finalReceipt = 1;

void appendUcs2(smpp::Octets& into, std::wstring_view text) {
    // High octet first, so the unit 0x20AC goes as 20 AC; a surrogate pair passes as its two
    // units.
    for (wchar_t unit : text) {
        into.push_back(static_cast<std::uint8_t>(unit >> 8));
        into.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    }
}

// Part number (from 1) of count: information element 00 (8-bit reference), 3 octets long.
void appendConcatenationHeader(smpp::Octets& into, unsigned reference, size_t count,
                               size_t number) {
    // 05 counts the octets after it. Part 2 of 3 with reference 0x1A7 gives 05 00 03 A7 03 02.
    into.insert(into.end(), {0x05, 0x00, 0x03, static_cast<std::uint8_t>(reference & 0xFF),
                             static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(number)});
}

// The short_message of each part, the same for every number.
std::vector<smpp::Octets> partMessages(const SmsText& text) {
    const size_t count = text.partCount();
    // Drawn once, before the loop: the receiving phone joins parts by their equal reference.
    const unsigned reference = concatenationReference();
    std::vector<smpp::Octets> messages;
    for (size_t part = 0; part < count; ++part) {
        smpp::Octets octets;
        if (count > 1)
            appendConcatenationHeader(octets, reference, count, part + 1);
        if (text.needsUcs2()) {
            appendUcs2(octets, text.partUtf16(part));
        } else {
            std::string codes = api::gsmCodes(text.partUtf16(part));
            octets.insert(octets.end(), codes.begin(), codes.end());
        }
        messages.push_back(std::move(octets));
    }
    return messages;
}

} // namespace

smpp::Address smppAddress(const std::string& number) {
    constexpr std::uint8_t international = 1, unknown = 0, e164 = 1;
    if (number.starts_with("+"))
        return {.ton = international, .npi = e164, .address = number.substr(1)};
    // "+4479" and "004479" both become "4479"; "079" keeps its zero below.
    if (number.starts_with("00"))
        return {.ton = international, .npi = e164, .address = number.substr(2)};
    return {.ton = unknown, .npi = e164, .address = number};
}

std::vector<smpp::Recipient> smppRecipients(const std::string& own,
                                            const std::vector<std::string>& numbers,
                                            const SmsText& text) {
    const std::vector<smpp::Octets> messages = partMessages(text);
    smpp::SubmitSm part;
    part.source = smppAddress(own);
    // Must agree with the count > 1 test in partMessages: a flag without a header would have text
    // read as one.
    part.esmClass = messages.size() > 1 ? startsWithUdh : 0;
    part.registeredDelivery = finalReceipt;
    part.dataCoding = text.needsUcs2() ? ucs2Coding : gsmCoding;
    std::vector<smpp::Recipient> recipients;
    for (const std::string& number : numbers) {
        smpp::Recipient recipient{.number = number};
        part.destination = smppAddress(number);
        for (const smpp::Octets& message : messages) {
            part.shortMessage = message;
            // Pushes a copy, so the template can take the next message.
            recipient.parts.push_back(part);
        }
        recipients.push_back(std::move(recipient));
    }
    return recipients;
}

} // namespace telvora
