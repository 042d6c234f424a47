/*
 * Reads go through one position, at_, which moves only when a read succeeds, so at_ never passes
 * the body's end. Fixed-size reads share take() and its bounds check; cString() finds its own
 * length. All failures go through fail(), and a set fault_ makes left() 0 and later reads empty.
 */
#include "telvora/smpp/octet_reader.h"
#include "telvora/smpp/counted.h"

#include <algorithm>

namespace telvora::smpp {

std::optional<std::span<const std::uint8_t>> OctetReader::take(std::size_t count,
                                                               std::string_view field) {
    if (fault_)
        return std::nullopt;
    // Compared with what is left, not as at_ + count, which a huge count could overflow.
    if (count > left()) {
        fail("the " + pdu_ + " ends before its " + std::string(field), ESME_RINVCMDLEN);
        return std::nullopt;
    }
    std::span<const std::uint8_t> taken = body_.subspan(at_, count);
    at_ += count;
    return taken;
}

std::uint8_t OctetReader::u8(std::string_view field) {
    std::optional<std::span<const std::uint8_t>> octet = take(1, field);
    return octet ? (*octet)[0] : 0;
}

std::uint16_t OctetReader::u16(std::string_view field) {
    std::optional<std::span<const std::uint8_t>> octets = take(2, field);
    return octets ? static_cast<std::uint16_t>((*octets)[0] << 8 | (*octets)[1]) : 0;
}

std::string OctetReader::cString(const CStringField& field) {
    if (fault_)
        return {};
    if (left() == 0) {
        fail("the " + pdu_ + " ends before its " + std::string(field.name), ESME_RINVCMDLEN);
        return {};
    }
    // The window holds the field's own octets at most, so a NUL just beyond them does not count.
    // Without a NUL, a window shorter than field.size means the body was cut off; a full one means
    // the value is too long, which has the field's own status.
    std::span<const std::uint8_t> window = body_.subspan(at_, std::min(field.size, left()));
    auto nul = std::find(window.begin(), window.end(), std::uint8_t{0});
    if (nul == window.end()) {
        if (window.size() < field.size)
            fail("the " + pdu_ + "'s " + std::string(field.name) + " has no end", ESME_RINVCMDLEN);
        else
            fail("the " + pdu_ + "'s " + std::string(field.name) + " is longer than " +
                     counted(field.size - 1, "character"),
                 field.status);
        return {};
    }
    std::string text(window.begin(), nul);
    // The extra 1 steps over the NUL, which is not part of the text.
    at_ += text.size() + 1;
    return text;
}

Octets OctetReader::octets(std::size_t count, std::string_view what, std::uint32_t status) {
    // Checked ahead of take() so that the caller's status is the one kept; take() then finds the
    // fault set and gives nothing.
    if (!fault_ && count > left())
        fail("the " + pdu_ + "'s " + std::string(what) + " (" + counted(count, "octet") +
                 ") runs past the PDU's end",
             status);
    std::optional<std::span<const std::uint8_t>> taken = take(count, what);
    return taken ? Octets(taken->begin(), taken->end()) : Octets{};
}

void OctetReader::fail(std::string reason, std::uint32_t status) {
    if (!fault_)
        fault_ = Fault{std::move(reason), status};
}

} // namespace telvora::smpp
