// UTF-8 checked and made without the system's conversions, for the code that reads bytes from
// outside (TELVORA.ini, a gateway's answer, the history): it builds with no Windows header, so
// it is also built natively and fuzzed (tests/native/). Each gives what the system's own
// conversion gives for the same bytes (tests/telvora/core/utf8_text_test.cpp holds them side
// by side).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace telvora::utf8 {

// The length of the valid UTF-8 sequence that begins at text[at] (RFC 3629: no overlong forms,
// no surrogates, nothing past U+10FFFF); 0 when none begins there.
size_t sequenceAt(std::string_view text, size_t at);

// Whether the whole text is valid UTF-8, as MultiByteToWideChar with MB_ERR_INVALID_CHARS
// takes it.
bool isValid(std::string_view text);

// UTF-16 code units as UTF-8; false, and utf8 left as it
// was, when they hold a surrogate without its other half (WideCharToMultiByte refuses those
// with WC_ERR_INVALID_CHARS).
bool fromUtf16(std::u16string_view units, std::string& utf8);

// Windows-1252 (Latin-1 and the characters Windows adds to it) as UTF-8: every byte means a
// character, the five that 1252 leaves undefined the C1 control of their value, as code page
// 1252 of the system reads them.
std::string fromWindows1252(std::string_view text);

} // namespace telvora::utf8
