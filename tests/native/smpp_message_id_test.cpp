// A receipt's message id against the ids submit_sm_resp gave: hex and decimal, leading zeros
// and case, numbers longer than any machine integer, and the guesses that must not be taken;
// found by a scan of the ids and by their index alike.
#include "telvora/smpp/message_id.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace telvora::smpp;

struct Ids {
    const char* name;
    std::string a;
    std::string b;
    IdMatch match;
};

class MatchingIds : public ::testing::TestWithParam<Ids> {};

// Either order gives the same.
TEST_P(MatchingIds, EitherWay) {
    EXPECT_EQ(matchMessageIds(GetParam().a, GetParam().b), GetParam().match);
    EXPECT_EQ(matchMessageIds(GetParam().b, GetParam().a), GetParam().match);
    EXPECT_EQ(sameMessageId(GetParam().a, GetParam().b), GetParam().match != IdMatch::none);
}

// A number of 53 hex digits, 64 decimal ones (far beyond 64 bits), and the decimal one less.
const std::string longHex = "fedcba9876543210fedcba9876543210fedcba9876543210fedcb";
const std::string longDecimal = "6552764814932447172695498885038860645922981195208788630108630475";
const std::string longDecimalLessOne =
    "6552764814932447172695498885038860645922981195208788630108630474";

const Ids ids[] = {
    {"equal", "1a2b3c", "1a2b3c", IdMatch::same},
    {"in_another_case", "1A2B3C", "1a2b3c", IdMatch::same},
    {"with_leading_zeros", "0001a2b3c", "1A2B3C", IdMatch::same},
    {"decimal_with_leading_zeros", "0042", "42", IdMatch::same},
    {"zeros_alone", "000", "0", IdMatch::same},
    {"hex_and_decimal", "1a2b", "6699", IdMatch::crossed},
    {"hex_and_decimal_with_zeros_and_case", "001A2B", "0006699", IdMatch::crossed},
    {"ff_and_255", "ff", "255", IdMatch::crossed},
    // Both read as numbers of digits alone: one as hex is the other as decimal.
    {"ten_and_sixteen", "10", "16", IdMatch::crossed},
    {"other_numbers", "1a2b", "6698", IdMatch::none},
    {"decimal_digits_read_both_ways", "12", "13", IdMatch::none},
    {"hex_against_hex", "ff", "fe", IdMatch::none},
    // Only an id of decimal digits is read as decimal.
    {"two_hex_ids_neither_decimal", "1a", "1b", IdMatch::none},
    {"longer_than_64_bits", longHex, longDecimal, IdMatch::crossed},
    {"longer_than_64_bits_in_capitals", "FEDCBA9876543210FEDCBA9876543210FEDCBA9876543210FEDCB",
     longDecimal, IdMatch::crossed},
    {"longer_than_64_bits_one_apart", longHex, longDecimalLessOne, IdMatch::none},
    {"longer_than_64_bits_with_zeros", "000" + longDecimal, longDecimal, IdMatch::same},
    // Longer than SMPP allows: the same or nothing, never read as numbers.
    {"longer_than_smpp_allows_same", std::string(65, 'A'), std::string(65, 'a'), IdMatch::same},
    {"longer_than_smpp_allows_crossed", "0000" + std::string(62, '0') + "ff", "255", IdMatch::none},
    // Not numbers: the text without case, zeros and all.
    {"text_ids", "msg-ABC-01", "MSG-abc-01", IdMatch::same},
    {"text_ids_keep_their_zeros", "0abc-1", "abc-1", IdMatch::none},
    {"a_hex_prefix_is_text", "0x1a", "26", IdMatch::none},
    {"a_blank_is_text", " 42", "42", IdMatch::none},
    {"empty", "", "", IdMatch::none},
    {"empty_and_zero", "", "0", IdMatch::none},
};
INSTANTIATE_TEST_SUITE_P(Ids, MatchingIds, ::testing::ValuesIn(ids),
                         [](const auto& info) { return std::string(info.param.name); });

struct Finding {
    const char* name;
    std::string receipted;
    std::vector<std::string> sent;
    std::optional<std::size_t> found;
};

class FindingIds : public ::testing::TestWithParam<Finding> {};

TEST_P(FindingIds, TakesTheBestAndOnlyMatch) {
    EXPECT_EQ(findMessageId(GetParam().receipted, GetParam().sent), GetParam().found);
}

TEST_P(FindingIds, TheIndexFindsTheSame) {
    MessageIdIndex index;
    for (const std::string& id : GetParam().sent)
        index.add(id);
    EXPECT_EQ(index.size(), GetParam().sent.size());
    EXPECT_EQ(index.find(GetParam().receipted), GetParam().found);
}

const Finding findings[] = {
    {"the_same", "6699", {"1a2c", "6699"}, 1},
    {"the_crossed_one", "6699", {"7", "1A2B"}, 1},
    // A provider writing decimal in both places: "10" is 10's receipt, not 16's.
    {"the_same_before_a_crossed", "10", {"16", "10"}, 1},
    {"the_same_before_a_crossed_either_order", "10", {"10", "16"}, 0},
    {"the_same_before_two_crossed", "16", {"10", "0016", "22"}, 1},
    // "16" as hex is 22, and 0x10 is 16: two crossed and none the same is a toss.
    {"two_crossed_and_none_the_same", "16", {"22", "0x16", "10"}, std::nullopt},
    {"two_the_same", "abc", {"ABC", "abc"}, std::nullopt},
    {"none", "abc", {"abd", "1"}, std::nullopt},
    {"nothing_sent", "abc", {}, std::nullopt},
    {"the_crossed_decimal_one", "1a2b", {"6698", "6699"}, 1},
    {"crossed_with_zeros_and_case", "0006699", {"1a2c", "001A2B"}, 1},
    {"crossed_longer_than_64_bits", longDecimal, {longDecimalLessOne, longHex}, 1},
    {"crossed_longer_than_64_bits_the_other_way", longHex, {"7", longDecimal}, 1},
    // A digit read as hex is itself read as decimal: the same, counted once.
    {"a_digit_the_same_not_crossed_too", "7", {"7"}, 0},
    {"a_digit_the_same_twice", "7", {"07", "7"}, std::nullopt},
    {"an_empty_id_sent_is_passed_over", "5", {"", "5"}, 1},
    {"an_empty_receipted_id", "", {"", "0"}, std::nullopt},
    {"text_ids_without_case", "MSG-abc", {"msg-abd", "msg-ABC"}, 1},
    {"text_ids_keep_their_zeros", "0abc-1", {"abc-1"}, std::nullopt},
    {"longer_than_smpp_allows_only_the_same", std::string(65, 'A'), {std::string(65, 'a')}, 0},
    {"longer_than_smpp_allows_never_crossed", "255", {std::string(63, '0') + "ff"}, std::nullopt},
    {"a_receipted_id_longer_than_smpp_allows_never_crossed",
     std::string(63, '0') + "255",
     {"ff"},
     std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Ids, FindingIds, ::testing::ValuesIn(findings),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
