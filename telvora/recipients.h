// The destination field as a list: one number, or several separated by ";" or ",", each
// written as normalizedPhoneNumber takes it (blanks anywhere).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace telvora {

// The most numbers one message goes to. Every part goes to every number as a request of its
// own, all within the transaction's one 30 s deadline: 8 numbers of a three-part text are 24
// requests, which a provider answering in ~0.9 s each (TLS through a proxy, a continent away)
// still takes in time (README, "Several numbers"; bench/recipients).
constexpr size_t maxRecipients = 8;

struct Recipients {
    std::vector<std::string> numbers; // without blanks, each once, in the order first typed
    std::wstring problem;             // why nothing may be sent; empty when the list is good
};

// Every entry is checked: one that is not a phone number, more numbers than maxRecipients or
// none at all make a problem, and then numbers is empty. Blank entries (a ";" at the end) are
// left out; a number typed twice, even with other blanks, is there once.
Recipients recipientsOf(std::string_view destination);

} // namespace telvora
