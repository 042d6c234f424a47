// The characters named are those that a quoted text would hide: blanks other than the plain
// one, characters of no width (joiners, marks of direction, the byte order mark), control
// characters, and the fullwidth forms of ASCII, which an East Asian input method types and
// which only look like digits, "+" or "=". Letters of other scripts that look like Latin ones
// are left alone: telling them apart needs more than a table.
#include "telvora/shown_text.h"

#include <cstdio>

namespace telvora {
namespace {

struct Named {
    wchar_t character;
    const wchar_t* name;
};

constexpr Named named[] = {
    {0x0009, L"tab"},
    {0x000A, L"line feed"},
    {0x000D, L"carriage return"},
    {0x00A0, L"no-break space"},
    {0x00AD, L"soft hyphen"},
    {0x061C, L"Arabic letter mark"},
    {0x1680, L"Ogham space mark"},
    {0x180E, L"Mongolian vowel separator"},
    {0x2000, L"en quad"},
    {0x2001, L"em quad"},
    {0x2002, L"en space"},
    {0x2003, L"em space"},
    {0x2004, L"three-per-em space"},
    {0x2005, L"four-per-em space"},
    {0x2006, L"six-per-em space"},
    {0x2007, L"figure space"},
    {0x2008, L"punctuation space"},
    {0x2009, L"thin space"},
    {0x200A, L"hair space"},
    {0x200B, L"zero width space"},
    {0x200C, L"zero width non-joiner"},
    {0x200D, L"zero width joiner"},
    {0x200E, L"left-to-right mark"},
    {0x200F, L"right-to-left mark"},
    {0x2028, L"line separator"},
    {0x2029, L"paragraph separator"},
    {0x202A, L"left-to-right embedding"},
    {0x202B, L"right-to-left embedding"},
    {0x202C, L"pop directional formatting"},
    {0x202D, L"left-to-right override"},
    {0x202E, L"right-to-left override"},
    {0x202F, L"narrow no-break space"},
    {0x205F, L"medium mathematical space"},
    {0x2060, L"word joiner"},
    {0x2061, L"function application"},
    {0x2062, L"invisible times"},
    {0x2063, L"invisible separator"},
    {0x2064, L"invisible plus"},
    {0x2066, L"left-to-right isolate"},
    {0x2067, L"right-to-left isolate"},
    {0x2068, L"first strong isolate"},
    {0x2069, L"pop directional isolate"},
    {0x2212, L"minus sign"},
    {0x3000, L"ideographic space"},
    {0x3164, L"Hangul filler"},
    {0xFEFF, L"zero width no-break space"},
};

std::wstring codePoint(wchar_t c) {
    wchar_t digits[8];
    std::swprintf(digits, 8, L"%04X", static_cast<unsigned>(c));
    return L"<U+" + std::wstring(digits);
}

// The character's name in brackets; empty when it shows as what it is.
std::wstring nameOf(wchar_t c) {
    for (const Named& n : named)
        if (n.character == c)
            return codePoint(c) + L" " + n.name + L">";
    // Fullwidth "!" to "~": the ASCII character they stand for.
    if (c >= 0xFF01 && c <= 0xFF5E)
        return codePoint(c) + L" fullwidth " + wchar_t(c - 0xFF01 + L'!') + L">";
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return codePoint(c) + L" control character>";
    return {};
}

} // namespace

std::wstring shownText(std::wstring_view text) {
    std::wstring shown;
    shown.reserve(text.size());
    for (wchar_t c : text) {
        std::wstring name = nameOf(c);
        if (name.empty())
            shown += c;
        else
            shown += name;
    }
    return shown;
}

} // namespace telvora
