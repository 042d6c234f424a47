// Text between encodings: UTF-16 (the windows'), ANSI (the system's code page, the library's
// texts) and UTF-8 (the wire). Conversions are the system's own; a character a code page
// lacks becomes what the system makes of it: check with charactersOutsideAnsi first where
// that matters.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace win {

// flags as MultiByteToWideChar takes them: with MB_ERR_INVALID_CHARS, an invalid sequence
// gives an empty text.
std::wstring utf16FromCodePage(UINT codePage, std::string_view text, DWORD flags = 0);
// flags as WideCharToMultiByte takes them: with WC_ERR_INVALID_CHARS (UTF-8 only), a lone
// surrogate gives an empty text.
std::string codePageFromUtf16(UINT codePage, std::wstring_view text, DWORD flags = 0);

inline std::wstring utf16FromAnsi(std::string_view text) {
    return utf16FromCodePage(CP_ACP, text);
}
inline std::wstring utf16FromUtf8(std::string_view text) {
    return utf16FromCodePage(CP_UTF8, text);
}
inline std::string ansiFromUtf16(std::wstring_view text) {
    return codePageFromUtf16(CP_ACP, text);
}
inline std::string utf8FromUtf16(std::wstring_view text) {
    return codePageFromUtf16(CP_UTF8, text);
}

// The UTF-16 copy on the way is wiped, since the text may be a secret (a proxy password).
std::string utf8FromAnsi(std::string_view text);
std::string ansiFromUtf8(std::string_view text);

// ANSI bytes up to the first NUL, never reading past maxBytes.
std::wstring utf16FromAnsiBytes(const char* bytes, size_t maxBytes);

// Whether every byte sequence of text is one that the code page defines (CP_ACP: the process's
// ANSI code page). Not in UTF-8: a broken, overlong or surrogate sequence; not in a double-byte
// code page (932, 936, 949, 950): a lead byte without its trail byte. The conversions above
// would make U+FFFD or the code page's default character of them.
bool isValidText(UINT codePage, std::string_view text);

// The code page as a user reads its name: "UTF-8", "code page 1252" (CP_ACP: the process's).
std::wstring codePageName(UINT codePage);

// The characters of text that the ANSI code page cannot carry exactly, each once, in the order
// they first come, separated by blanks; empty when the text converts exactly.
std::wstring charactersOutsideAnsi(std::wstring_view text);

} // namespace win
