#include "telvora/recipients.h"
#include "telvora/phone_number.h"
#include "telvora/shown_text.h"
#include "win/text.h"

#include <set>

namespace telvora {
namespace {

// An entry as the about display quotes it: in the caller's code page, blanks around it off,
// a long one cut (the field takes whatever the user pastes), and a no-break space or the like
// named, so that it does not pass for the plain blank that a number may hold.
std::wstring quoted(std::string_view entry) {
    constexpr size_t longest = 30;
    std::wstring shown = win::utf16FromAnsi(entry);
    if (shown.size() > longest) {
        size_t cut = IS_HIGH_SURROGATE(shown[longest - 1]) ? longest - 1 : longest;
        shown = shown.substr(0, cut) + L"...";
    }
    return L"\"" + shownText(shown) + L"\"";
}

std::string_view trimmed(std::string_view text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

Recipients recipientsOf(std::string_view destination) {
    Recipients list;
    std::set<std::string> seen; // phones (samePhoneKey); a list pasted from elsewhere may be long
    size_t from = 0;
    while (from <= destination.size()) {
        size_t end = destination.find_first_of(";,", from);
        if (end == std::string_view::npos)
            end = destination.size();
        std::string_view entry = trimmed(destination.substr(from, end - from));
        from = end + 1;
        if (entry.empty())
            continue;
        auto number = normalizedPhoneNumber(entry);
        if (!number)
            return {.numbers = {},
                    .problem = quoted(entry) + L" in the destination is not a phone "
                                               L"number; nothing was sent"};
        if (seen.insert(samePhoneKey(*number)).second)
            list.numbers.push_back(std::move(*number));
    }
    if (list.numbers.empty())
        return {.numbers = {}, .problem = L"the destination holds no phone number"};
    if (list.numbers.size() > maxRecipients)
        return {.numbers = {},
                .problem = L"the destination holds " + std::to_wstring(list.numbers.size()) +
                           L" numbers; a message goes to at most " +
                           std::to_wstring(maxRecipients) + L" at once; nothing was sent"};
    return list;
}

} // namespace telvora
