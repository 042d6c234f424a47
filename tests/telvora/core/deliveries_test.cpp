// What About and the history say of a send that did not reach every number whole: who got how
// many SMS, and which SMS is not known to have gone (its request went out, no answer came).
#include "telvora/gateways/deliveries.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using telvora::Delivery;

struct Outcome {
    const char* name;
    size_t count; // SMS of the message
    std::vector<Delivery> deliveries;
    std::wstring about;
    std::vector<std::string> notes; // each number's history note; "-" for none
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << outcome.name;
}

class Deliveries : public ::testing::TestWithParam<Outcome> {};

TEST_P(Deliveries, SayExactlyWhoGotHowMany) {
    const Outcome& o = GetParam();
    EXPECT_EQ(telvora::sendFailure(o.deliveries, o.count), o.about);
    ASSERT_EQ(o.notes.size(), o.deliveries.size());
    for (size_t i = 0; i < o.deliveries.size(); ++i) {
        auto note = telvora::historyNote(o.deliveries[i], o.count);
        EXPECT_EQ(note.value_or("-"), o.notes[i]) << o.deliveries[i].number;
    }
}

const std::wstring late = L"the gateway or the proxy took too long: the transaction's time ran out";
const std::wstring closed = L"the connection closed before the gateway answered";
const std::wstring barred = L"the gateway answered 400: Number barred";
const std::string accepted = "0: Accepted for delivery";

const Outcome outcomes[] = {
    {"one_sms_to_one_number_in_doubt",
     1,
     {{"+40700000002", 0, true, late, ""}},
     late + L" (the SMS may have gone)",
     {"the SMS may have gone"}},
    {"the_second_of_three_in_doubt",
     3,
     {{"+40700000002", 1, true, closed, accepted}},
     closed + L" (1 of 3 went; the 2nd may have gone)",
     {"1 of 3 went; the 2nd may have gone"}},
    // Side by side on one connection (SMPP): the SMS in flight when it closed are named.
    {"the_first_and_third_of_three_in_doubt",
     3,
     {{"+40700000002", 1, true, closed, "message id 2a", {0, 2}}},
     closed + L" (1 of 3 went; the 1st and 3rd may have gone)",
     {"1 of 3 went; the 1st and 3rd may have gone"}},
    {"three_of_four_in_doubt",
     4,
     {{"+40700000002", 1, true, closed, "message id 2a", {1, 2, 3}}},
     closed + L" (1 of 4 went; the 2nd, 3rd and 4th may have gone)",
     {"1 of 4 went; the 2nd, 3rd and 4th may have gone"}},
    {"the_first_of_three_in_doubt",
     3,
     {{"+40700000002", 0, true, late, ""}},
     late + L" (0 of 3 went; the 1st may have gone)",
     {"0 of 3 went; the 1st may have gone"}},
    {"the_third_of_three_refused",
     3,
     {{"+40700000002", 2, false, barred, accepted}},
     barred + L" (2 of 3 parts went)",
     {"2 of 3 SMS went"}},
    {"no_connection_before_anything_went",
     3,
     {{"+40700000002", 0, false, L"no connection: refused", ""}},
     L"no connection: refused (0 of 3 parts went)",
     {"-"}},
    // Lanes side by side at the deadline: one number whole, two with an SMS in doubt, one
    // whose lane stopped between two SMS (its own request never went), one never begun.
    {"several_numbers_at_the_deadline",
     10,
     {{"+40700000002", 10, false, L"", accepted},
      {"+40700000003", 9, true, late, accepted},
      {"+40700000004", 4, false, L"", accepted},
      {"+40700000005", 3, true, late, accepted},
      {"+40700000006", 0, false, L"", ""}},
     L"to +40700000003: " + late +
         L" (9 of 10 went; the 10th may have gone). Sent to: +40700000002. Not known to have "
         L"gone to: +40700000003 (9 of 10 went; the 10th may have gone), +40700000005 (3 of 10 "
         L"went; the 4th may have gone). Not sent to: +40700000004 (4 of 10 parts), "
         L"+40700000006.",
     {"10 SMS", "9 of 10 went; the 10th may have gone", "4 of 10 SMS went",
      "3 of 10 went; the 4th may have gone", "-"}},
    {"one_number_refused_the_others_whole",
     3,
     {{"+40700000002", 3, false, L"", accepted},
      {"+40700000003", 1, false, barred, accepted},
      {"+40700000004", 3, false, L"", accepted}},
     L"to +40700000003: " + barred +
         L" (1 of 3 parts went). Sent to: +40700000002, +40700000004. Not sent to: "
         L"+40700000003 (1 of 3 parts).",
     {"3 SMS", "1 of 3 SMS went", "3 SMS"}},
    {"one_sms_to_several_one_in_doubt",
     1,
     {{"+40700000002", 1, false, L"", accepted}, {"+40700000003", 0, true, closed, ""}},
     L"to +40700000003: " + closed +
         L" (the SMS may have gone). Sent to: +40700000002. Not known to have gone to: "
         L"+40700000003.",
     {"1 SMS", "the SMS may have gone"}},
};

INSTANTIATE_TEST_SUITE_P(Outcomes, Deliveries, ::testing::ValuesIn(outcomes),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
