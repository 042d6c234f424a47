// A message text on its way to a gateway: UTF-8 of the caller's ANSI text, and UCS-2 only for
// a character outside the GSM 7-bit alphabet and its extension.
#include "telvora/sms_text.h"
#include "win/text.h"

#include <gtest/gtest.h>

namespace {

struct Text {
    const char* name;
    const wchar_t* typed; // as the caller's window held it, before its ANSI conversion
    bool needsUcs2;
};

class SmsText : public ::testing::TestWithParam<Text> {};

TEST_P(SmsText, IsUtf8AndNeedsUcs2OnlyOutsideTheGsmAlphabet) {
    std::wstring typed = GetParam().typed;
    std::string ansi = win::ansiFromUtf16(typed);
    // The test's characters are all in the ANSI code page of the test run.
    ASSERT_EQ(win::utf16FromAnsi(ansi), typed) << "not in the ANSI code page";
    telvora::SmsText text = telvora::smsText(ansi);
    EXPECT_EQ(text.needsUcs2(), GetParam().needsUcs2);
    EXPECT_EQ(text.utf8(), win::utf8FromUtf16(typed));
}

const Text texts[] = {
    {"empty", L"", false},
    {"plain", L"Hello, world! 1+1=2?", false},
    {"line_breaks", L"one\r\ntwo\nthree", false},
    {"accents_of_the_alphabet", L"\u00e9\u00e8\u00fc\u00c4\u00d1\u00e0\u00df\u00c7", false},
    {"pound_yen_section", L"\u00a3\u00a5\u00a7\u00bf\u00a1", false},
    {"extension_table", L"\u20ac [ ] { } \\ ^ ~ |", false},
    {"oe_ligature", L"c\u0153ur", true},
    {"curly_quotes", L"\u201cquoted\u201d", true},
    {"backquote", L"`", true},
    {"acute_a", L"\u00e1", true},
    {"tab", L"a\tb", true},
};

INSTANTIATE_TEST_SUITE_P(Texts, SmsText, ::testing::ValuesIn(texts),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
