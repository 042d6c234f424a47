// The destination field read entry by entry: entries separated by ";" or ",", each a phone
// number as normalizedPhoneNumber takes it (blanks anywhere). No Windows header: it is also
// built natively and fuzzed (tests/native/); recipients.h says what may be sent of it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telvora {

struct DestinationNumbers {
    // Without blanks, each phone once (samePhoneKey), in the order first typed.
    std::vector<std::string> numbers;
    // The first entry that is not a phone number, without the blanks around it: the reading
    // stops there, and numbers holds those before it.
    std::optional<std::string_view> notANumber;
};

// Blank entries (a ";" at the end) are left out; a number typed twice, even with other blanks
// or once with "+" and once with "00", is there once, as it was first typed.
DestinationNumbers numbersOf(std::string_view destination);

} // namespace telvora
