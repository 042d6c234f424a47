// The destination field as a list of numbers.
#include "telvora/recipients.h"
#include "tests/support/number_list.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Feeds a whole destination field to recipientsOf and checks the list that comes back: normalized
// numbers in order of first appearance, without duplicates, or no numbers and a problem text. A
// single bad entry refuses the entire field, so a row never expects a partial list. The row's
// numbers decide which of the two outcomes the test checks.
struct Field {
    const char* name;
    std::string typed;
    std::vector<std::string> numbers; // none: refused
    std::wstring problemHolds;        // a part of the about display's words when refused
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name for a parameter; it
// must stay in the namespace of Field.
void PrintTo(const Field& field, std::ostream* out) {
    *out << field.name;
}

class Recipients : public ::testing::TestWithParam<Field> {};

TEST_P(Recipients, AreTheNumbersEachOnceOrWhyNot) {
    const Field& f = GetParam();
    telvora::Recipients list = telvora::recipientsOf(f.typed);
    EXPECT_EQ(list.numbers, f.numbers);
    if (f.numbers.empty()) {
        // The problem is a wide string, which a narrow stream does not print as text, so
        // PrintToString converts it for the failure message.
        EXPECT_NE(list.problem.find(f.problemHolds), std::wstring::npos)
            << ::testing::PrintToString(list.problem);
    } else {
        EXPECT_TRUE(list.problem.empty());
    }
}

const Field fields[] = {
    {"one_number_as_before", "+40 721123456", {"+40721123456"}, L""},
    {"semicolons", "+40 700000002; +40 700000003", {"+40700000002", "+40700000003"}, L""},
    {"commas_without_blanks",
     "0151 7654321,+44 20 7946 0000",
     {"01517654321", "+442079460000"},
     L""},
    {"both_separators", "123;456 ,789", {"123", "456", "789"}, L""},
    {"a_separator_at_the_end", "+40 700000002;", {"+40700000002"}, L""},
    {"blank_entries_left_out", " ; +40 700000002 ;; , ", {"+40700000002"}, L""},
    {"the_same_number_with_other_blanks",
     "+40 700 000 002; +40700000002, +40 7000 00002",
     {"+40700000002"},
     L""},
    {"order_of_first_appearance", "333; 111; 333; 222", {"333", "111", "222"}, L""},
    // One phone in its two international forms, "+" or "00" before the country code: once, as
    // first typed.
    {"plus_then_double_zero", "+40 700 000 002; 0040700000002", {"+40700000002"}, L""},
    {"double_zero_then_plus", "0040700000002, +40700000002", {"0040700000002"}, L""},
    {"both_forms_with_blanks_anywhere",
     "+40 700 000 002; 00 40 7000 00002; + 4070 0000002, 0 0 40700000002",
     {"+40700000002"},
     L""},
    {"both_forms_among_others",
     "+40 700000002; +40 700000003; 0040 700000002; 0040 700000004; +40 700000004",
     {"+40700000002", "+40700000003", "0040700000004"},
     L""},
    // A national number's country is not known: it is a phone of its own.
    {"national_and_international_stay_two",
     "0721 123 456; +40 721 123 456; 0040 721 123 456",
     {"0721123456", "+40721123456"},
     L""},
    {"as_many_as_allowed", numberlist::typed(telvora::maxRecipients),
     numberlist::normalized(telvora::maxRecipients), L""},
    {"duplicates_do_not_count", numberlist::typed(telvora::maxRecipients) + "; +40700000110",
     numberlist::normalized(telvora::maxRecipients), L""},
    {"a_duplicate_in_the_other_form_does_not_count",
     numberlist::typed(telvora::maxRecipients) + "; 0040 700 000 111",
     numberlist::normalized(telvora::maxRecipients), L""},
    {"one_more_than_allowed",
     numberlist::typed(telvora::maxRecipients + 1),
     {},
     L"holds " + std::to_wstring(telvora::maxRecipients + 1) +
         L" numbers; a message goes to at "
         L"most " +
         std::to_wstring(telvora::maxRecipients)},
    {"one_entry_not_a_number",
     "+40 700000002; +40 7OO 000 003, +40700000004",
     {},
     L"\"+40 7OO 000 003\" in the destination is not a phone number"},
    {"the_last_entry_too_short", "+40 700000002; 12", {}, L"\"12\" in the destination"},
    {"a_single_entry_not_a_number", "abc", {}, L"\"abc\" in the destination"},
    {"blanks_only_between_numbers",
     "+40 700000002 +40 700000003",
     {},
     L"\"+40 700000002 +40 700000003\""},
    {"a_long_entry_cut",
     "+40 700000002; " + std::string(200, 'x'),
     {},
     L"\"" + std::wstring(30, L'x') + L"...\""},
    // Pasted from a web page: a no-break space between the digits (in this test's code page,
    // 1252, the byte A0) is no blank, and the problem shows it for what it is.
    {"a_no_break_space_named",
     "+40 700000002; +40\xA0"
     "700000003",
     {},
     L"\"+40<U+00A0 no-break space>700000003\" in the destination is not a phone number"},
    {"empty", "", {}, L"holds no phone number"},
    {"separators_only", " ;, ", {}, L"holds no phone number"},
};

INSTANTIATE_TEST_SUITE_P(Typed, Recipients, ::testing::ValuesIn(fields),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
