/*
 * Fetches the system's text for an error code and tidies it to fit into a longer message.
 */
#include "win/system_message.h"

namespace win {

std::wstring systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in text, hence the cast.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n ? std::wstring(text, n) : L"Error " + std::to_wstring(code);
    // After a failure text is still null, which LocalFree accepts.
    LocalFree(text);
    // Some messages name a file through an insert, which nobody fills in here.
    for (size_t at; (at = message.find(L"%1")) != std::wstring::npos;)
        message.replace(at, 2, at == 0 ? L"This file" : L"this file");
    // "Access is denied.\r\n" becomes "Access is denied."
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return message;
}

} // namespace win
