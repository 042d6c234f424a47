// libFuzzer: any bytes as the typed destination, through numbersOf (telvora/destination.h),
// and as UTF-16 through shownText (telvora/shown_text.h), which quotes an entry that is not a
// number. Beyond "no crash", it checks what sending relies on:
// - each number is a normalized phone number (what normalizedPhoneNumber makes of it is
//   itself), once for each phone (samePhoneKey), and is an entry of the destination without
//   its blanks, in the order typed;
// - an entry that is not a number is one of the destination's entries without the blanks
//   around it, not empty, and no phone number; the numbers are those of the entries before it;
// - with no such entry, every entry that is not blank gave a number that is there;
// - shownText leaves no control character, no blank other than the plain one and no
//   fullwidth form of ASCII as it is.
#include "telvora/destination.h"
#include "telvora/phone_number.h"
#include "telvora/shown_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "destination_fuzz: %s\n", what);
        std::abort();
    }
}

// The entries between ";" and ",", blanks around them off (blank ones empty).
std::vector<std::string_view> entriesOf(std::string_view destination) {
    std::vector<std::string_view> entries;
    for (size_t from = 0;;) {
        size_t end = std::min(destination.find_first_of(";,", from), destination.size());
        std::string_view entry = destination.substr(from, end - from);
        while (!entry.empty() && entry.front() == ' ')
            entry.remove_prefix(1);
        while (!entry.empty() && entry.back() == ' ')
            entry.remove_suffix(1);
        entries.push_back(entry);
        if (end == destination.size())
            return entries;
        from = end + 1;
    }
}

void checkNumbers(std::string_view destination) {
    telvora::DestinationNumbers read = telvora::numbersOf(destination);
    std::set<std::string> phones;
    for (const std::string& number : read.numbers) {
        require(telvora::normalizedPhoneNumber(number) == number, "a number not normalized");
        require(phones.insert(telvora::samePhoneKey(number)).second, "a phone twice");
    }
    // The numbers again from the entries, up to the one that is not a number.
    std::vector<std::string> again;
    std::set<std::string> seen;
    bool stopped = false;
    for (std::string_view entry : entriesOf(destination)) {
        if (entry.empty())
            continue;
        auto number = telvora::normalizedPhoneNumber(entry);
        if (!number) {
            require(read.notANumber && *read.notANumber == entry &&
                        entry.data() >= destination.data() &&
                        entry.data() + entry.size() <= destination.data() + destination.size(),
                    "an entry that is not a number, not named as the first such");
            stopped = true;
            break;
        }
        if (seen.insert(telvora::samePhoneKey(*number)).second)
            again.push_back(*number);
    }
    require(stopped == read.notANumber.has_value(), "an entry named that is a number");
    require(again == read.numbers, "the numbers are not the entries' first phones in order");
}

void checkShown(const uint8_t* data, size_t size) {
    std::wstring text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text += static_cast<wchar_t>(data[i] | data[i + 1] << 8);
    std::wstring shown = telvora::shownText(text);
    for (wchar_t c : shown) {
        require(!(c < 0x20 || (c >= 0x7F && c <= 0x9F)), "a control character shown as it is");
        require(c != 0xA0 && c != 0x3000 && !(c >= 0x2000 && c <= 0x200F) && c != 0xFEFF,
                "a blank or a character of no width shown as it is");
        require(!(c >= 0xFF01 && c <= 0xFF5E), "a fullwidth form shown as it is");
    }
    if (shown.find(L'<') == std::wstring::npos)
        require(shown == text, "a text with nothing to name changed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    checkNumbers(std::string_view(reinterpret_cast<const char*>(data), size));
    checkShown(data, size);
    return 0;
}
