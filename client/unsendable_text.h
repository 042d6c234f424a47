// Telling the user which typed texts the ANSI code page cannot carry, so that no text reaches
// the library changed.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace client {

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

} // namespace client
