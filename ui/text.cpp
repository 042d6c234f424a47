#include "ui/text.h"

#include <windows.h>

#include <climits>
#include <cstring>

namespace ui {

std::string toLibraryText(std::wstring_view text) {
    if (text.empty() || text.size() > INT_MAX)
        return {};
    int wide = static_cast<int>(text.size());
    int n = WideCharToMultiByte(CP_ACP, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), wide, out.data(), n, nullptr, nullptr);
    return out;
}

// A character that the ANSI code page lacks would become its default character ("?"), or a
// look-alike by the system's best fit ("s" for "ș"): both change what the user typed, so
// best fit is turned off and the used-default flag asked for. A UTF-8 code page takes every
// character; only broken UTF-16 (a lone surrogate) fails there.
namespace {
bool convertsExactly(std::wstring_view text) {
    int wide = static_cast<int>(text.size());
    if (GetACP() == CP_UTF8)
        return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), wide, nullptr, 0,
                                   nullptr, nullptr) > 0;
    BOOL usedDefault = FALSE;
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), wide, nullptr, 0,
                                nullptr, &usedDefault);
    return n > 0 && !usedDefault;
}
} // namespace

std::wstring charactersOutsideCodePage(std::wstring_view text) {
    std::wstring lost;
    if (text.empty() || text.size() > INT_MAX || convertsExactly(text))
        return lost;
    // One character at a time, a surrogate pair (an emoji) as one.
    for (size_t i = 0; i < text.size();) {
        size_t n =
            IS_HIGH_SURROGATE(text[i]) && i + 1 < text.size() && IS_LOW_SURROGATE(text[i + 1]) ? 2
                                                                                               : 1;
        std::wstring_view character = text.substr(i, n);
        if (!convertsExactly(character) && lost.find(character) == std::wstring::npos) {
            if (!lost.empty())
                lost += L' ';
            lost += character;
        }
        i += n;
    }
    return lost;
}

std::wstring unsendableText(std::initializer_list<FieldText> texts) {
    std::wstring message;
    for (const FieldText& t : texts) {
        std::wstring lost = charactersOutsideCodePage(t.text);
        if (lost.empty())
            continue;
        message += L"\"" + std::wstring(t.field) + L"\" holds characters that cannot be sent";
        message += t.secret ? L".\n" : L": " + lost + L"\n";
    }
    if (!message.empty())
        message += L"\nNothing was sent. Replace these characters and try again.";
    return message;
}

std::wstring fromLibraryText(const char* bytes, size_t maxBytes) {
    size_t length = strnlen(bytes, maxBytes);
    if (length == 0 || length > INT_MAX)
        return {};
    int narrow = static_cast<int>(length);
    int n = MultiByteToWideChar(CP_ACP, 0, bytes, narrow, nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes, narrow, out.data(), n);
    return out;
}

} // namespace ui
