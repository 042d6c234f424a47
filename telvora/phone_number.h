// Phone numbers as users type them: digits, an optional leading "+", blanks anywhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace telvora {

// The number without its blanks, or nothing when the text is not a phone number.
std::optional<std::string> normalizedPhoneNumber(std::string_view typed);

// What two normalized numbers of one phone have in common: an international number, "+" or
// "00" before the country code, as "+" and its digits; a national number as it is, since its
// country is not known, so it matches only itself.
std::string samePhoneKey(std::string_view number);

} // namespace telvora
