#include "telvora/smpp/message_id.h"

#include <algorithm>
#include <vector>

namespace telvora::smpp {
namespace {

// The longest id SMPP allows (fields.h: message_id); longer ones are never read as numbers.
constexpr std::size_t longestId = 64;

bool isDecimal(char c) {
    return c >= '0' && c <= '9';
}
bool isHex(char c) {
    return isDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
unsigned hexValue(char c) {
    return isDecimal(c) ? unsigned(c - '0') : unsigned(lower(c) - 'a' + 10);
}

bool allOf(std::string_view id, bool (*digit)(char)) {
    return !id.empty() && std::all_of(id.begin(), id.end(), digit);
}

// A number's digits without their leading zeros ("0" for zeros alone); any other id as it is.
std::string_view withoutLeadingZeros(std::string_view id) {
    if (!allOf(id, isHex))
        return id;
    std::size_t first = std::min(id.find_first_not_of('0'), id.size() - 1);
    return id.substr(first);
}

bool equalWithoutCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

// The hex number's decimal digits, without leading zeros: long multiplication by 16 on a
// number kept as decimal digits, least significant first.
std::string decimalOfHex(std::string_view hex) {
    std::vector<unsigned char> digits{0};
    for (char c : hex) {
        unsigned carry = hexValue(c);
        for (unsigned char& digit : digits) {
            unsigned value = digit * 16u + carry;
            digit = static_cast<unsigned char>(value % 10);
            carry = value / 10;
        }
        for (; carry > 0; carry /= 10)
            digits.push_back(static_cast<unsigned char>(carry % 10));
    }
    while (digits.size() > 1 && digits.back() == 0)
        digits.pop_back();
    std::string decimal;
    for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit)
        decimal += static_cast<char>('0' + *digit);
    return decimal;
}

// hex, read as hex, is decimal read as decimal (both without leading zeros).
bool hexIsDecimal(std::string_view hex, std::string_view decimal) {
    return allOf(hex, isHex) && allOf(decimal, isDecimal) && decimalOfHex(hex) == decimal;
}

} // namespace

IdMatch matchMessageIds(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty())
        return IdMatch::none;
    std::string_view x = withoutLeadingZeros(a);
    std::string_view y = withoutLeadingZeros(b);
    if (equalWithoutCase(x, y))
        return IdMatch::same;
    if (a.size() > longestId || b.size() > longestId)
        return IdMatch::none;
    if (hexIsDecimal(x, y) || hexIsDecimal(y, x))
        return IdMatch::crossed;
    return IdMatch::none;
}

std::optional<std::size_t> findMessageId(std::string_view receipted,
                                         std::span<const std::string> sent) {
    IdMatch best = IdMatch::none;
    std::optional<std::size_t> found;
    bool tie = false;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        IdMatch match = matchMessageIds(receipted, sent[i]);
        if (match == IdMatch::none || match < best)
            continue;
        tie = match == best;
        best = match;
        found = i;
    }
    if (tie)
        return std::nullopt;
    return found;
}

} // namespace telvora::smpp
