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

// The key under which an id is the same as every id it is the same as.
std::string sameKey(std::string_view id) {
    std::string key(withoutLeadingZeros(id));
    std::transform(key.begin(), key.end(), key.begin(), lower);
    return key;
}

const std::vector<std::size_t>*
positionsOf(const std::unordered_map<std::string, std::vector<std::size_t>>& keyed,
            const std::string& key) {
    auto found = keyed.find(key);
    return found == keyed.end() ? nullptr : &found->second;
}

void appendPositions(std::vector<std::size_t>& to, const std::vector<std::size_t>* from) {
    if (from)
        to.insert(to.end(), from->begin(), from->end());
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

void MessageIdIndex::add(std::string_view id) {
    const std::size_t position = size_++;
    if (id.empty())
        return; // matches nothing
    same_[sameKey(id)].push_back(position);
    std::string_view number = withoutLeadingZeros(id);
    if (id.size() > longestId || !allOf(number, isHex))
        return; // never crossed
    asHex_[decimalOfHex(number)].push_back(position);
    if (allOf(number, isDecimal))
        asDecimal_[std::string(number)].push_back(position);
}

MessageIdIndex::Matches MessageIdIndex::matches(std::string_view receipted) const {
    if (receipted.empty())
        return {};
    if (auto same = positionsOf(same_, sameKey(receipted)))
        return {IdMatch::same, *same};
    std::string_view number = withoutLeadingZeros(receipted);
    if (receipted.size() > longestId || !allOf(number, isHex))
        return {};
    // Crossed: a number whose value as hex is the receipted's as decimal, or the other way.
    std::vector<std::size_t> crossed;
    if (allOf(number, isDecimal))
        appendPositions(crossed, positionsOf(asHex_, std::string(number)));
    appendPositions(crossed, positionsOf(asDecimal_, decimalOfHex(number)));
    if (crossed.empty())
        return {};
    std::sort(crossed.begin(), crossed.end());
    crossed.erase(std::unique(crossed.begin(), crossed.end()), crossed.end());
    return {IdMatch::crossed, std::move(crossed)};
}

std::optional<std::size_t> MessageIdIndex::find(std::string_view receipted) const {
    Matches found = matches(receipted);
    if (found.positions.size() != 1)
        return std::nullopt;
    return found.positions[0];
}

} // namespace telvora::smpp
