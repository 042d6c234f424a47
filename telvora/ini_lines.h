// TELVORA.ini's bytes as the reader takes them: decoded as Windows editors save it (UTF-8 with
// or without a byte order mark, some write it twice, or UTF-16 with one, little or big endian:
// Notepad's "Unicode"), and cut into lines that end in CR LF, LF or a lone CR (older Mac
// editors), mixed too. No Windows header: it is also built natively and fuzzed (tests/native/).
#pragma once

#include <string>
#include <string_view>

namespace telvora {

// The file's text as 8-bit text (UTF-8, or ASCII with comments in any code page), without byte
// order marks; empty and a problem when it is no text that the reader can take.
std::string textOf(std::string_view bytes, std::wstring& problem);

// The first line of text, without its end; text keeps what follows it.
std::string_view nextLine(std::string_view& text);

// s without the blanks and tabs around it.
std::string_view trimmed(std::string_view s);

} // namespace telvora
