#include "telvora/recipients.h"
#include "telvora/destination.h"
#include "telvora/shown_text.h"
#include "win/text.h"

#include <utility>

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

} // namespace

Recipients recipientsOf(std::string_view destination) {
    DestinationNumbers read = numbersOf(destination);
    if (read.notANumber)
        return {.numbers = {},
                .problem = quoted(*read.notANumber) + L" in the destination is not a phone "
                                                      L"number; nothing was sent"};
    Recipients list{.numbers = std::move(read.numbers), .problem = {}};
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
