/*
 * Checks how a text is cut into SMS parts, and which coding it gets, against a table of known
 * results. The first test takes each row through api::smsParts, compares coding and parts, then
 * requires that the parts join without gap or overlap. The second builds texts at the largest part
 * count, and one character past it, from the api's own constants. The third checks the septet cost
 * of single characters, on which the boundaries of 7-bit texts depend.
 */
#include "api/sms_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using api::SmsCoding;
using api::SmsPart;

std::wstring times(size_t n, std::wstring_view piece) {
    std::wstring text;
    for (size_t i = 0; i < n; ++i)
        text += piece;
    return text;
}

// Two wchar_t units on Windows, so times(35, emoji) is 70 units long, and a part boundary must not
// fall between the two.
const std::wstring emoji = L"\U0001F600"; // a surrogate pair

struct Case {
    const char* name;
    std::wstring text;
    SmsCoding coding;
    // Half-open ranges of wchar_t positions, not septets: 80 euro signs cost 160 septets but are
    // {0, 80}. An empty list means the row states no ranges; the test then checks the coding and
    // that the parts cover the text.
    std::vector<SmsPart> parts;
};

const std::vector<Case>& cases() {
    // A part of a split text holds 153 septets or 67 UCS-2 units, less than the 160 or 70 of a
    // single SMS. Of 81 euro signs, 76 take 152 septets and a 77th would need 154, so the first
    // part ends at 76. After 152 letters a brace would reach 154 and moves on; after 151 letters
    // the bar makes exactly 153 and stays.
    static const std::vector<Case> table = {
        {"empty text is one empty SMS", L"", SmsCoding::Gsm7, {{0, 0}}},
        {"short GSM text", L"Hello, world!", SmsCoding::Gsm7, {{0, 13}}},
        {"160 GSM characters are one SMS", times(160, L"a"), SmsCoding::Gsm7, {{0, 160}}},
        {"161 GSM characters are two", times(161, L"a"), SmsCoding::Gsm7, {{0, 153}, {153, 161}}},
        {"line breaks are GSM, one septet each", times(80, L"\r\n"), SmsCoding::Gsm7, {{0, 160}}},
        {"80 euro signs fill one SMS (two septets each)",
         times(80, L"€"),
         SmsCoding::Gsm7,
         {{0, 80}}},
        {"81 euro signs are two, 76 in the first",
         times(81, L"€"),
         SmsCoding::Gsm7,
         {{0, 76}, {76, 81}}},
        {"extension character on the boundary goes whole to the next part",
         times(152, L"a") + L"{" + times(8, L"a"),
         SmsCoding::Gsm7,
         {{0, 152}, {152, 161}}},
        {"extension character that just fits stays",
         times(151, L"a") + L"|" + times(8, L"a"),
         SmsCoding::Gsm7,
         {{0, 152}, {152, 160}}},
        {"every extension character counts two",
         L"\f^{}\\[~]|€" + times(140, L"a"),
         SmsCoding::Gsm7,
         {{0, 150}}},
        {"Romanian comma-below is UCS-2",
         L"Mă vezi? Îți scriu din București: știi că te aștept.",
         SmsCoding::Ucs2,
         {{0, 52}}},
        {"70 UCS-2 characters are one SMS", times(70, L"ș"), SmsCoding::Ucs2, {{0, 70}}},
        {"71 UCS-2 characters are two", times(71, L"ș"), SmsCoding::Ucs2, {{0, 67}, {67, 71}}},
        {"160 UCS-2 characters are three",
         times(160, L"ș"),
         SmsCoding::Ucs2,
         {{0, 67}, {67, 134}, {134, 160}}},
        {"one non-GSM character makes all of it UCS-2",
         times(159, L"a") + L"ж",
         SmsCoding::Ucs2,
         {{0, 67}, {67, 134}, {134, 160}}},
        {"Cyrillic and Greek", L"Привет, καλημέρα", SmsCoding::Ucs2, {{0, 16}}},
        {"surrogate pair on the boundary goes whole to the next part",
         times(66, L"ș") + emoji + times(5, L"ș"),
         SmsCoding::Ucs2,
         {{0, 66}, {66, 73}}},
        {"surrogate pair that just fits stays",
         times(65, L"ș") + emoji + times(5, L"ș"),
         SmsCoding::Ucs2,
         {{0, 67}, {67, 72}}},
        {"70 units with emoji are one SMS", times(35, emoji), SmsCoding::Ucs2, {{0, 70}}},
        {"emoji only, over several parts", times(40, emoji), SmsCoding::Ucs2, {{0, 66}, {66, 80}}},
        {"an unpaired surrogate stands alone",
         times(66, L"ș") + L"\xD83D" + times(5, L"ș"),
         SmsCoding::Ucs2,
         {{0, 67}, {67, 72}}},
        {"1530 GSM characters fill the most parts",
         times(api::maxSmsParts * api::gsmPartSeptets, L"a"),
         SmsCoding::Gsm7,
         {}},
    };
    return table;
}

TEST(SmsParts, SplitsEachTextOfTheTable) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        api::SmsParts split = api::smsParts(c.text);
        EXPECT_EQ(split.coding, c.coding);
        if (!c.parts.empty()) {
            EXPECT_EQ(split.parts, c.parts);
        }
        // Whatever the case: the parts follow each other and together are the whole text.
        ASSERT_FALSE(split.parts.empty());
        EXPECT_EQ(split.parts.front().begin, 0u);
        EXPECT_EQ(split.parts.back().end, c.text.size());
        for (size_t i = 1; i < split.parts.size(); ++i)
            EXPECT_EQ(split.parts[i].begin, split.parts[i - 1].end);
    }
}

TEST(SmsParts, CountsTheMostPartsAndOneMore) {
    size_t most = api::maxSmsParts;
    EXPECT_EQ(most, 10u);
    EXPECT_EQ(api::smsParts(times(most * api::gsmPartSeptets, L"a")).parts.size(), most);
    // A text past the limit is still split and counted in full: 1531 septets give 11 parts, so a
    // caller can see that it is too long.
    EXPECT_EQ(api::smsParts(times(most * api::gsmPartSeptets + 1, L"a")).parts.size(), most + 1);
    EXPECT_EQ(api::smsParts(times(most * api::ucs2PartUnits, L"ș")).parts.size(), most);
    EXPECT_EQ(api::smsParts(times(most * api::ucs2PartUnits + 1, L"ș")).parts.size(), most + 1);
}

TEST(SmsParts, SeptetsOfACharacter) {
    struct {
        wchar_t c;
        // 0 marks a character outside the GSM alphabet; one such character turns a whole text to
        // UCS-2, as the ж row above shows.
        size_t septets;
    } table[] = {{L'a', 1},  {L'@', 1}, {L'\n', 1}, {L'é', 1}, {L'Δ', 1}, {L'€', 2},     {L'\f', 2},
                 {L'\\', 2}, {L'~', 2}, {L'ș', 0},  {L'`', 0}, {L'ж', 0}, {L'\xD83D', 0}};
    for (auto [c, septets] : table)
        EXPECT_EQ(api::gsmSeptets(c), septets) << static_cast<int>(c);
}

} // namespace
