// A user's text as the about display quotes it: what does not show as itself is named.
#include "telvora/shown_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct Shown {
    const char* name;
    std::wstring text;
    std::wstring shown;
};

void PrintTo(const Shown& shown, std::ostream* out) {
    *out << shown.name;
}

class ShownText : public ::testing::TestWithParam<Shown> {};

TEST_P(ShownText, NamesWhatLooksLikeABlankNothingOrAnother) {
    EXPECT_EQ(telvora::shownText(GetParam().text), GetParam().shown);
}

const Shown texts[] = {
    {"plain_text_and_blanks_as_they_are", L"+40 721 123456 caf\u00e9 \u0219",
     L"+40 721 123456 caf\u00e9 \u0219"},
    {"no_break_space", L"+40\u00a0721", L"+40<U+00A0 no-break space>721"},
    {"narrow_no_break_space_and_figure_space", L"1\u202f2\u20073",
     L"1<U+202F narrow no-break space>2<U+2007 figure space>3"},
    {"zero_width_and_direction_marks", L"a\u200bb\u200ec\ufeff",
     L"a<U+200B zero width space>b<U+200E left-to-right mark>c<U+FEFF zero width no-break space>"},
    {"tab_and_other_controls", L"a\tb\x01\x85",
     L"a<U+0009 tab>b<U+0001 control character><U+0085 control character>"},
    {"fullwidth_look_alikes", L"\uff0b40\uff17\uff1d",
     L"<U+FF0B fullwidth +>40<U+FF17 fullwidth 7><U+FF1D fullwidth =>"},
    {"emoji_untouched", L"ok \U0001F600", L"ok \U0001F600"},
};

INSTANTIATE_TEST_SUITE_P(Texts, ShownText, ::testing::ValuesIn(texts),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
