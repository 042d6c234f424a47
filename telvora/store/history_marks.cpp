/*
 * Writes a distance into a note's fixed wording and reads it back, refusing malformed text.
 */
#include "telvora/store/history_marks.h"

#include <charconv>

namespace telvora {
namespace {

constexpr std::string_view notePrefix = "[replaces the line ", noteSuffix = " bytes back]";

} // namespace

std::string settlingNote(uint64_t distance) {
    return std::string(notePrefix) + std::to_string(distance) + std::string(noteSuffix);
}

std::optional<uint64_t> settlingDistance(std::string_view line) {
    if (!line.starts_with(notePrefix) || !line.ends_with(noteSuffix))
        return std::nullopt;
    // If prefix and suffix share one blank, the length wraps to npos and "bytes back]" remains,
    // which fails to parse.
    std::string_view digits =
        line.substr(notePrefix.size(), line.size() - notePrefix.size() - noteSuffix.size());
    uint64_t distance = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), distance);
    // "12x" stops early and a number past 64 bits sets error.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return distance;
}

} // namespace telvora
