// Phone numbers as users type them.
#include "telvora/phone_number.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Pairs each typed text with the exact string normalizedPhoneNumber must return, or with nullopt
// when it must refuse the text. One parameterized test runs once per row and takes its name from
// the row, so a new case needs only a new row. Its name must be unique and hold only letters,
// digits and underscores, as GoogleTest requires.
struct Typed {
    const char* name;
    const char* typed;
    std::optional<std::string> number; // nothing: not a phone number
};

class PhoneNumber : public ::testing::TestWithParam<Typed> {};

TEST_P(PhoneNumber, IsTheDigitsWithoutBlanksOrNothing) {
    EXPECT_EQ(telvora::normalizedPhoneNumber(GetParam().typed), GetParam().number);
}

// The length rows count digits alone: 3 and 20 pass, 2 and 21 do not, and "+12" fails because its
// plus is no digit.
const Typed typed[] = {
    {"international_with_blanks", "+49 170 1234567", "+491701234567"},
    {"national", "0151 7654321", "01517654321"},
    {"blanks_around", "  0151 7654321  ", "01517654321"},
    {"fewest_digits", "123", "123"},
    {"most_digits", "12345678901234567890", "12345678901234567890"},
    {"plus_after_blanks", " +49 151", "+49151"},
    {"letter_o_for_zero", "+49 17O 1234567", std::nullopt},
    {"a_word", "abc", std::nullopt},
    {"empty", "", std::nullopt},
    {"blank", "   ", std::nullopt},
    {"plus_inside", "49+1701234567", std::nullopt},
    {"two_plus_signs", "++49151", std::nullopt},
    {"plus_only", "+", std::nullopt},
    {"too_short", "12", std::nullopt},
    {"plus_and_too_short", "+12", std::nullopt},
    {"too_long", "123456789012345678901", std::nullopt},
    {"letter_at_the_end", "0151 76543x1", std::nullopt},
    {"dashes", "0151-7654321", std::nullopt},
    {"path", "..\\..\\evil", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Typed, PhoneNumber, ::testing::ValuesIn(typed),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
