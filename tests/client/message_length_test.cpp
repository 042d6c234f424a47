// What the user is told when a message is longer than may be sent: over the program's own
// limit of characters, or over the SMS that one message may take, counted as the library will
// split it (153 GSM septets or 67 UTF-16 units in each part of a long message, at most 10).
#include "client/message_length.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>

namespace {

struct Case {
    const char* name;
    std::wstring message;
    std::size_t characterLimit; // 0: the program sets none
    std::wstring told;          // empty: it may be sent
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class MessageLength : public testing::TestWithParam<Case> {};

TEST_P(MessageLength, RefusesOnlyWhatIsTooLong) {
    EXPECT_EQ(client::tooLongMessage(GetParam().message, GetParam().characterLimit),
              GetParam().told);
}

const std::wstring closing = L"\n\nNothing was sent. Shorten the message and try again.";
const std::wstring gsm10 = std::wstring(10 * 153, L'a');      // ten full GSM parts
const std::wstring ucs10 = std::wstring(10 * 67, L'\u0436');  // ten full UCS-2 parts ("ж")
const std::wstring euro10 = std::wstring(10 * 76, L'\u20ac'); // "€" takes 2 septets: 76 a part

const Case cases[] = {
    {"at_the_programs_limit", std::wstring(160, L'a'), 160, L""},
    {"over_the_programs_limit", std::wstring(161, L'a'), 160,
     L"The message is 161 characters long; it may be at most 160." + closing},
    // The limit counts UTF-16 units, as the field does: an emoji is two.
    {"emoji_over_the_limit", std::wstring(79, L'a') + L"\U0001F600", 80,
     L"The message is 81 characters long; it may be at most 80." + closing},
    {"ten_gsm_parts", gsm10, 0, L""},
    {"eleven_gsm_parts", gsm10 + L"a", 0,
     L"The message is 1531 characters long and would take 11 SMS; one message may take at most "
     L"10 SMS." +
         closing},
    // Within a limit of its own, a program still refuses more SMS than one message may take.
    {"within_the_limit_but_eleven_parts", gsm10 + L"a", 2000,
     L"The message is 1531 characters long and would take 11 SMS; one message may take at most "
     L"10 SMS." +
         closing},
    {"ten_ucs2_parts", ucs10, 0, L""},
    {"eleven_ucs2_parts", ucs10 + L"\u0436", 0,
     L"The message is 671 characters long and would take 11 SMS; one message may take at most "
     L"10 SMS." +
         closing},
    // A part never ends between the escape and its character: 760 "€" fill ten parts.
    {"ten_parts_of_two_septet_characters", euro10, 0, L""},
    {"eleven_parts_of_two_septet_characters", euro10 + L"\u20ac", 0,
     L"The message is 761 characters long and would take 11 SMS; one message may take at most "
     L"10 SMS." +
         closing},
};

INSTANTIATE_TEST_SUITE_P(Messages, MessageLength, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
