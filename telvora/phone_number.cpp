#include "telvora/phone_number.h"

namespace telvora {
namespace {
// Shorter texts are service codes, not numbers that can own an account; longer ones exceed
// what any numbering plan hands out (and would make unwieldy file names in the store).
constexpr size_t minDigits = 3;
constexpr size_t maxDigits = 20;
} // namespace

std::optional<std::string> normalizedPhoneNumber(std::string_view typed) {
    std::string number;
    size_t digits = 0;
    for (char c : typed) {
        if (c == ' ')
            continue;
        if (c == '+' && number.empty()) {
            number += c;
        } else if (c >= '0' && c <= '9') {
            number += c;
            ++digits;
        } else {
            return std::nullopt;
        }
    }
    if (digits < minDigits || digits > maxDigits)
        return std::nullopt;
    return number;
}

std::string samePhoneKey(std::string_view number) {
    std::string key(number);
    if (key.starts_with("00"))
        key.replace(0, 2, "+");
    return key;
}

} // namespace telvora
