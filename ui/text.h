// Conversion between the windows' UTF-16 text and the library's 8-bit ANSI text.
#pragma once

#include <string>
#include <string_view>

namespace ui {

// The system's standard conversion to the ANSI code page (unrepresentable characters
// become what the system makes of them).
std::string toLibraryText(std::wstring_view text);

// ANSI bytes up to the first NUL, never reading past maxBytes.
std::wstring fromLibraryText(const char* bytes, size_t maxBytes);

} // namespace ui
