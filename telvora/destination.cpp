/*
 * Cuts the typed list at each ";" or "," in one pass, normalizes the entries and keeps the first
 * spelling of each phone, using a set of keys to spot repeats.
 */
#include "telvora/destination.h"
#include "telvora/phone_number.h"

#include <set>

namespace telvora {
namespace {

std::string_view trimmed(std::string_view text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

DestinationNumbers numbersOf(std::string_view destination) {
    DestinationNumbers read;
    std::set<std::string> seen; // phones (samePhoneKey); a list pasted from elsewhere may be long
    size_t from = 0;
    // For "1;" (size 2) from goes 0, 2, 3: at 2 the entry is empty and skipped, and 3 ends the
    // loop.
    while (from <= destination.size()) {
        size_t end = destination.find_first_of(";,", from);
        if (end == std::string_view::npos)
            end = destination.size();
        std::string_view entry = trimmed(destination.substr(from, end - from));
        from = end + 1;
        if (entry.empty())
            continue;
        auto number = normalizedPhoneNumber(entry);
        if (!number) {
            // A view into the caller's text, which must outlive the result.
            read.notANumber = entry;
            return read;
        }
        if (seen.insert(samePhoneKey(*number)).second)
            read.numbers.push_back(std::move(*number));
    }
    return read;
}

} // namespace telvora
