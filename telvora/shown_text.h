// A text of the user's as the about display quotes it, so that what looks like a blank, like
// nothing at all, or like another character is seen for what it is.
#pragma once

#include <string>
#include <string_view>

namespace telvora {

// The text with each such character named in angle brackets: a no-break space (pasted from a
// web page or a document) as "<U+00A0 no-break space>", a tab as "<U+0009 tab>", a fullwidth
// digit as "<U+FF14 fullwidth 4>". Other characters, the plain blank too, stay as they are.
std::wstring shownText(std::wstring_view text);

} // namespace telvora
