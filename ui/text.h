// Conversion between the windows' UTF-16 text and the library's 8-bit ANSI text.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace ui {

// The system's standard conversion to the ANSI code page (unrepresentable characters
// become what the system makes of them: check them first with unsendableText).
std::string toLibraryText(std::wstring_view text);

// The characters of text that the ANSI code page cannot carry exactly, each once, in the order
// they first come; empty when the text converts exactly.
std::wstring charactersOutsideCodePage(std::wstring_view text);

// A text on its way to the library, with the name the user knows its field by. The characters
// of a secret field are never shown.
struct FieldText {
    const wchar_t* field;
    std::wstring_view text;
    bool secret = false;
};

// What to tell the user when a text would not reach the library as typed: each field whose
// text the ANSI code page cannot carry, and the characters; empty when every text converts
// exactly.
std::wstring unsendableText(std::initializer_list<FieldText> texts);

// ANSI bytes up to the first NUL, never reading past maxBytes.
std::wstring fromLibraryText(const char* bytes, size_t maxBytes);

} // namespace ui
