#include "win/text.h"

#include <climits>
#include <cstring>

namespace win {

std::wstring utf16FromCodePage(UINT codePage, std::string_view text, DWORD flags) {
    if (text.empty() || text.size() > INT_MAX)
        return {};
    int size = static_cast<int>(text.size());
    int n = MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(codePage, flags, text.data(), size, wide.data(), n);
    return wide;
}

std::string codePageFromUtf16(UINT codePage, std::wstring_view text, DWORD flags) {
    if (text.empty() || text.size() > INT_MAX)
        return {};
    int size = static_cast<int>(text.size());
    int n = WideCharToMultiByte(codePage, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, flags, text.data(), size, narrow.data(), n, nullptr, nullptr);
    return narrow;
}

std::string utf8FromAnsi(std::string_view text) {
    std::wstring wide = utf16FromAnsi(text);
    std::string converted = utf8FromUtf16(wide);
    SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
    return converted;
}

std::string ansiFromUtf8(std::string_view text) {
    return ansiFromUtf16(utf16FromUtf8(text));
}

std::wstring utf16FromAnsiBytes(const char* bytes, size_t maxBytes) {
    return utf16FromAnsi(std::string_view(bytes, strnlen(bytes, maxBytes)));
}

bool isValidText(UINT codePage, std::string_view text) {
    if (text.empty())
        return true;
    if (text.size() > INT_MAX)
        return false;
    // The flag is the check; CP_ACP named as what it is, so that a UTF-8 process's check is the
    // UTF-8 one.
    if (codePage == CP_ACP)
        codePage = GetACP();
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(),
                               static_cast<int>(text.size()), nullptr, 0) > 0;
}

std::wstring codePageName(UINT codePage) {
    if (codePage == CP_ACP)
        codePage = GetACP();
    return codePage == CP_UTF8 ? L"UTF-8" : L"code page " + std::to_wstring(codePage);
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

std::wstring charactersOutsideAnsi(std::wstring_view text) {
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

} // namespace win
