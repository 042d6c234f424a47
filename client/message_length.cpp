/*
 * Measures a message against the program's own limit first and, if it passes, by the number of SMS
 * it splits into; the first limit it breaks words the refusal.
 */
#include "client/message_length.h"

#include "api/sms_parts.h"

namespace client {

std::wstring tooLongMessage(std::wstring_view message, std::size_t characterLimit) {
    const std::wstring length = std::to_wstring(message.size());
    std::wstring why;
    // With a limit of 160, a text of 160 units goes on to the SMS count and one of 161 is refused
    // here.
    if (characterLimit != 0 && message.size() > characterLimit) {
        why = L"The message is " + length + L" characters long; it may be at most " +
              std::to_wstring(characterLimit) + L".";
    } else {
        size_t sms = api::smsParts(message).parts.size();
        if (sms <= api::maxSmsParts)
            return {};
        why = L"The message is " + length + L" characters long and would take " +
              std::to_wstring(sms) + L" SMS; one message may take at most " +
              std::to_wstring(api::maxSmsParts) + L" SMS.";
    }
    return why + L"\n\nNothing was sent. Shorten the message and try again.";
}

} // namespace client
