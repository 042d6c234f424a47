// Conversions by encoding, on the test prefix's ANSI code page (1252).
#include "win/text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// The three strings must spell the same text, since the test converts between every pair of them.
struct Round {
    const char* name;
    std::wstring utf16;
    // Bytes of code page 1252: the euro sign is the single byte 0x80 here but three bytes in
    // UTF-8.
    std::string ansi;
    std::string utf8;
};

class Conversion : public testing::TestWithParam<Round> {};

// Six calls cover both directions of each pair of encodings; a text that survives them must also
// have nothing reported as outside the code page.
TEST_P(Conversion, GoesBothWaysUnchanged) {
    const Round& r = GetParam();
    EXPECT_EQ(win::ansiFromUtf16(r.utf16), r.ansi);
    EXPECT_EQ(win::utf16FromAnsi(r.ansi), r.utf16);
    EXPECT_EQ(win::utf8FromUtf16(r.utf16), r.utf8);
    EXPECT_EQ(win::utf16FromUtf8(r.utf8), r.utf16);
    EXPECT_EQ(win::utf8FromAnsi(r.ansi), r.utf8);
    EXPECT_EQ(win::ansiFromUtf8(r.utf8), r.ansi);
    EXPECT_EQ(win::charactersOutsideAnsi(r.utf16), L"");
}

// A hex escape takes in every hex digit that follows, so the blank after \x80 and \xac keeps the 5
// out of the byte.
INSTANTIATE_TEST_SUITE_P(Texts, Conversion,
                         testing::Values(Round{"empty", L"", "", ""},
                                         Round{"plain", L"+40 721123456", "+40 721123456",
                                               "+40 721123456"},
                                         Round{"accent", L"caf\u00e9", "caf\xe9", "caf\xc3\xa9"},
                                         Round{"euro", L"\u20ac 5", "\x80 5", "\xe2\x82\xac 5"},
                                         Round{"line_break", L"a\r\nb", "a\r\nb", "a\r\nb"}),
                         [](const testing::TestParamInfo<Round>& info) { return info.param.name; });

struct Outside {
    const char* name;
    std::wstring text;
    // Each lost character once, in order of first appearance, with a blank between; empty when
    // nothing is lost.
    std::wstring lost;
};

class CodePageCheck : public testing::TestWithParam<Outside> {};

// The system's best fit would send "s" for "ș" and "?" for what has no look-alike: the check
// names every such character once.
TEST_P(CodePageCheck, NamesWhatWouldChange) {
    EXPECT_EQ(win::charactersOutsideAnsi(GetParam().text), GetParam().lost);
}

// The emoji is two UTF-16 units but must be reported as one character, while half a pair is
// reported by itself.
INSTANTIATE_TEST_SUITE_P(
    Texts, CodePageCheck,
    testing::Values(Outside{"best_fit", L"\u0219i \u021b", L"\u0219 \u021b"},
                    Outside{"repeated", L"\u03a9\u03a9 \u03a9", L"\u03a9"},
                    Outside{"emoji_as_one", L"ok \U0001F600", L"\U0001F600"},
                    Outside{"lone_surrogate", std::wstring(L"a") + wchar_t(0xD800),
                            std::wstring(1, wchar_t(0xD800))}),
    [](const testing::TestParamInfo<Outside>& info) { return info.param.name; });

// The arrays have no implicit NUL, so for the second one the length alone stops the reading.
TEST(LibraryBytes, StopAtTheFirstNulOrTheEnd) {
    const char bytes[] = {'a', 'b', '\0', 'c'};
    EXPECT_EQ(win::utf16FromAnsiBytes(bytes, sizeof bytes), L"ab");
    const char unterminated[] = {'x', 'y', 'z'};
    EXPECT_EQ(win::utf16FromAnsiBytes(unterminated, sizeof unterminated), L"xyz");
    EXPECT_EQ(win::utf16FromAnsiBytes(unterminated, 2), L"xy");
}

struct Validity {
    const char* name;
    UINT codePage;
    std::string text;
    bool valid;
};

void PrintTo(const Validity& validity, std::ostream* out) {
    *out << validity.name;
}

class TextValidity : public testing::TestWithParam<Validity> {};

// What the system's conversion would change (into U+FFFD, or the code page's default
// character) is not valid text of the code page.
TEST_P(TextValidity, IsWhatTheCodePageDefines) {
    EXPECT_EQ(win::isValidText(GetParam().codePage, GetParam().text), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextValidity,
    testing::Values(Validity{"empty", CP_UTF8, "", true},
                    Validity{"utf8_of_every_length", CP_UTF8,
                             "a \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
                    Validity{"latin1_in_utf8", CP_UTF8, "caf\xE9", false},
                    Validity{"overlong_in_utf8", CP_UTF8, "\xC0\xAF", false},
                    Validity{"encoded_surrogate_in_utf8", CP_UTF8, "\xED\xA0\x80", false},
                    Validity{"cut_at_the_end_in_utf8", CP_UTF8, "ok \xE2\x82", false},
                    Validity{"beyond_unicode_in_utf8", CP_UTF8, "\xF4\x90\x80\x80", false},
                    // Shift-JIS: a lead byte needs its trail byte.
                    Validity{"double_byte_character", 932, "\x82\xA0", true},
                    Validity{"lead_byte_alone_at_the_end", 932, "a\x82", false},
                    Validity{"lead_byte_before_no_trail_byte", 932, "\x82\x20", false},
                    // This prefix's code page, 1252: a byte of text.
                    Validity{"ansi_euro", CP_ACP, "\x80 5", true}),
    [](const testing::TestParamInfo<Validity>& info) { return info.param.name; });

TEST(CodePageName, IsUtf8OrTheCodePagesNumber) {
    EXPECT_EQ(win::codePageName(CP_UTF8), L"UTF-8");
    EXPECT_EQ(win::codePageName(932), L"code page 932");
    EXPECT_EQ(win::codePageName(CP_ACP), L"code page 1252");
}

// The byte 0xff never occurs in UTF-8. With the flag even the valid "a" before it is dropped.
TEST(Utf8, AnInvalidSequenceCanBeRefused) {
    EXPECT_EQ(win::utf16FromCodePage(CP_UTF8, "a\xff", MB_ERR_INVALID_CHARS), L"");
    EXPECT_FALSE(win::utf16FromUtf8("a\xff").empty());
}

} // namespace
