/*
 * Gathers one line for each text that would lose characters, and adds the closing advice only if
 * there is such a line.
 */
#include "client/unsendable_text.h"

#include "win/text.h"

namespace client {

std::wstring unsendableText(std::initializer_list<FieldText> texts) {
    std::wstring message;
    for (const FieldText& t : texts) {
        std::wstring lost = win::charactersOutsideAnsi(t.text);
        if (lost.empty())
            continue;
        message += L"\"" + std::wstring(t.field) + L"\" holds characters that cannot be sent";
        // Naming the lost characters of a secret field would show part of it.
        message += t.secret ? L".\n" : L": " + lost + L"\n";
    }
    if (!message.empty())
        message += L"\nNothing was sent. Replace these characters and try again.";
    return message;
}

} // namespace client
