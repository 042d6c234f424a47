// Conversion between the library's 8-bit texts (the caller's ANSI code page, UTF-8 on the
// wire) and UTF-16.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace telvora {

std::wstring widen(UINT codePage, std::string_view text);
std::string narrow(UINT codePage, std::wstring_view text);

// UTF-8 of a text in the system's ANSI code page; the UTF-16 copy on the way is wiped, since
// the text may be a secret (a proxy password).
std::string utf8FromAnsi(const std::string& ansi);
// The system's ANSI code page from UTF-8; characters it lacks become "?".
std::string ansiFromUtf8(const std::string& utf8);

} // namespace telvora
