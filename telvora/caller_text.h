// The texts a caller hands to the library are in its ANSI code page. Bytes that the code page
// does not define would become U+FFFD (or the code page's default character) on the way to the
// gateway: what the caller gave would be changed without a word. Such a text is refused instead.
#pragma once

#include <string>
#include <string_view>

namespace telvora {

// Why the caller's text cannot be used, in words for the about display, naming it by what
// ("the text", "the destination"), never quoting it (it may be a password); empty when it is
// valid text of the caller's code page.
std::wstring callerTextProblem(const wchar_t* what, std::string_view text);

} // namespace telvora
