// What the user is told when typed texts would not reach the library as typed, on the test
// prefix's ANSI code page (1252): each field that would change, by the name the user knows it
// by, its characters unless the field is secret, and one closing line.
#include "client/unsendable_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using client::FieldText;

// Two fields, as a form hands them over (an empty text always converts).
struct Case {
    const char* name;
    FieldText first, second;
    std::wstring told; // empty: nothing to tell, the texts may be sent
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class UnsendableText : public testing::TestWithParam<Case> {};

TEST_P(UnsendableText, NamesEachFieldThatWouldChange) {
    EXPECT_EQ(client::unsendableText({GetParam().first, GetParam().second}), GetParam().told);
}

const std::wstring closing = L"\nNothing was sent. Replace these characters and try again.";

const Case cases[] = {
    // What 1252 holds (accents, the euro sign) goes as typed, and so does a secret.
    {"every_text_converts", {L"To", L"+40 721123456"}, {L"SMS Text", L"caf\u00e9 \u20ac 5"}, L""},
    {"secret_that_converts", {L"PIN", L"9316", true}, {L"SMS Text", L""}, L""},
    {"one_field",
     {L"To", L"+40 721123456"},
     {L"SMS Text", L"\u0219i \u021b, \u0219"},
     L"\"SMS Text\" holds characters that cannot be sent: \u0219 \u021b\n" + closing},
    // Its characters are never shown, not even the ones that would be lost.
    {"secret_field",
     {L"Password", L"p\u0219ss", true},
     {L"SMS Text", L"hello"},
     L"\"Password\" holds characters that cannot be sent.\n" + closing},
    // Each field on a line of its own, in the form's order, and the closing line once.
    {"two_fields",
     {L"From", L"\u03a9"},
     {L"SMS Text", L"ok \U0001F600"},
     L"\"From\" holds characters that cannot be sent: \u03a9\n"
     L"\"SMS Text\" holds characters that cannot be sent: \U0001F600\n" +
         closing},
};

INSTANTIATE_TEST_SUITE_P(Fields, UnsendableText, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
