// A count and its unit in words, for the codec's reasons: "1 octet", "16 characters".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace telvora::smpp {

// unit is the singular ("octet", "character").
inline std::string counted(std::size_t count, std::string_view unit) {
    return std::to_string(count) + " " + std::string(unit) + (count == 1 ? "" : "s");
}

} // namespace telvora::smpp
