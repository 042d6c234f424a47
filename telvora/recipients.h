// The destination field as a list: one number, or several separated by ";" or ",", each
// written as normalizedPhoneNumber takes it (blanks anywhere), as destination.h reads them; and
// whether the list may be sent to.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace telvora {

// The most numbers one message goes to. The numbers go side by side over a few kept connections
// (HttpGateway::mostConnections), each number's SMS one request after the other, all within the
// transaction's one 30 s deadline: the longest message (10 SMS) to this many numbers, through a
// provider of realistic latency, must leave room for a slower moment (docs/benchmarks.md, "The
// most numbers and lanes").
constexpr size_t maxRecipients = 16;

struct Recipients {
    std::vector<std::string> numbers; // without blanks, each phone once, in the order first typed
    std::wstring problem;             // why nothing may be sent; empty when the list is good
};

// Every entry is checked: one that is not a phone number, more numbers than maxRecipients or
// none at all make a problem, and then numbers is empty. Blank entries (a ";" at the end) are
// left out; a number typed twice, even with other blanks or once with "+" and once with "00"
// (samePhoneKey), is there once, as it was first typed.
Recipients recipientsOf(std::string_view destination);

} // namespace telvora
