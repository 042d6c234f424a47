// Phone numbers as users type them: digits, an optional leading "+", blanks anywhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace telvora {

// The number without its blanks, or nothing when the text is not a phone number.
std::optional<std::string> normalizedPhoneNumber(std::string_view typed);

} // namespace telvora
