// A reply's text: its user data found (the UDH taken off, which part it is), then decoded by
// data_coding into UTF-8, with what cannot be read said. The GSM alphabet is checked against
// the one the programs encode with (api/sms_parts.cpp), character by character.
#include "telvora/smpp/short_message_text.h"
#include "telvora/smpp/user_data.h"
#include "api/sms_parts.h"
#include "smpp_octets.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

namespace telvora::smpp {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// MessageText. Without it a failed comparison could show the object's raw bytes instead of its
// text, flag and problems.
void PrintTo(const MessageText& t, std::ostream* out) {
    *out << "MessageText{\"" << t.text << "\", " << (t.decoded ? "decoded" : "not decoded")
         << ", {";
    for (const std::string& problem : t.problems)
        *out << "\"" << problem << "\" ";
    *out << "}}";
}
} // namespace telvora::smpp

namespace {

using namespace telvora::smpp;
using smpp_test::hex;
using smpp_test::hexOf;
using smpp_test::octetsOf;

// The expected text comes from the library's own appendUtf8, so the alphabet test compares
// characters. The UTF-8 encoding itself is checked by the tables, whose texts are literals.
std::string utf8(char32_t c) {
    std::string text;
    appendUtf8(text, c);
    return text;
}

// A row of the decoding tables. One that writes just the text leaves decoded and problems at the
// defaults of MessageText.
struct Coded {
    const char* name;
    std::uint8_t dataCoding;
    Octets octets;
    MessageText text;
};

class DecodingText : public ::testing::TestWithParam<Coded> {};

TEST_P(DecodingText, ToUtf8) {
    EXPECT_EQ(decodeText(GetParam().dataCoding, GetParam().octets), GetParam().text);
}

// In "41 1B1B65 1B" the first escape is followed by another, so it gives a blank; the second joins
// 65 to make the euro sign; the last has nothing after it and gives a blank again. In "41 80 1B
// FF" the escape does not swallow FF: it gives a blank, and FF is counted with 80, which makes the
// 2 octets of the reason.
const Coded gsm[] = {
    {"the_default_alphabet", 0, hex("48 69 20 00 02 11 7F 5F"), {"Hi @$_à§"}},
    {"an_escape_to_the_extension", 0, hex("1B65 1B3C 1B3E 1B40 1B14"), {"€[]|^"}},
    // A phone shows a septet with nothing in the extension table from the default alphabet.
    {"an_escape_to_nothing", 0, hex("1B41 42"), {"AB"}},
    {"an_escape_at_the_end_or_before_another", 0, hex("41 1B1B65 1B"), {"A € "}},
    {"octets_above_0x7f",
     0,
     hex("41 80 1B FF"),
     {"A\uFFFD \uFFFD",
      true,
      {"2 octets are above 0x7F, outside the GSM alphabet: each is shown as U+FFFD"}}},
    {"with_a_message_class", 0xF1, hex("48 69 1B65"), {"Hi€"}},
    {"nothing", 0, {}, {""}},
};
// The row's name becomes part of the test's name, so it has to be unique in its table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Gsm, DecodingText, ::testing::ValuesIn(gsm),
                         [](const auto& info) { return std::string(info.param.name); });

// D83D DE00 is one character: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its
// partner costs one U+FFFD and the unit after it is still read, as the A in "D83D 0041" shows. In
// "D83D DE" the odd octet is not taken for half of a low surrogate: the two faults give two U+FFFD
// and two reasons, the surrogate's first.
const Coded ucs2[] = {
    {"basic_plane", 8, hex("0048 00E9 20AC 4E2D"), {"Hé€中"}},
    {"a_surrogate_pair", 8, hex("0041 D83D DE00"), {"A\U0001F600"}},
    {"a_lone_high_surrogate",
     8,
     hex("D83D 0041"),
     {"\uFFFDA", true, {"1 surrogate is alone in the UCS-2: each is shown as U+FFFD"}}},
    {"surrogates_the_wrong_way_round",
     8,
     hex("DE00 D83D"),
     {"\uFFFD\uFFFD", true, {"2 surrogates are alone in the UCS-2: each is shown as U+FFFD"}}},
    {"an_odd_octet_count",
     8,
     hex("0048 00"),
     {"H\uFFFD",
      true,
      {"UCS-2 takes octets in twos, and 3 octets came: the last is shown as U+FFFD"}}},
    {"a_high_surrogate_then_the_odd_octet",
     8,
     hex("D83D DE"),
     {"\uFFFD\uFFFD",
      true,
      {"1 surrogate is alone in the UCS-2: each is shown as U+FFFD",
       "UCS-2 takes octets in twos, and 3 octets came: the last is shown as U+FFFD"}}},
};
INSTANTIATE_TEST_SUITE_P(Ucs2, DecodingText, ::testing::ValuesIn(ucs2),
                         [](const auto& info) { return std::string(info.param.name); });

// The Latin-1 text ends in a NUL, so its length is given: 1 octet for H, 2 each for U+00E9, U+00FF
// and U+0080, and 1 for the NUL make 8. Codings that are not read put a bracketed note in the text
// and set decoded to false, with no problem listed.
const Coded others[] = {
    {"latin_1", 3, hex("48 E9 FF 80 00"), {std::string("H\u00E9\u00FF\xC2\x80\0", 8)}},
    {"ascii",
     1,
     hex("48 69 C0"),
     {"Hi\uFFFD", true, {"1 octet is above 0x7F, outside ASCII: each is shown as U+FFFD"}}},
    {"binary_is_not_read",
     4,
     hex("0102030405060708090A0B0C"),
     {"[data_coding 4: 12 octets]", false}},
    {"an_unknown_coding_is_not_read", 0xF5, hex("01"), {"[data_coding 245: 1 octet]", false}},
};
INSTANTIATE_TEST_SUITE_P(Others, DecodingText, ::testing::ValuesIn(others),
                         [](const auto& info) { return std::string(info.param.name); });

// Every character the programs encode in GSM 7-bit (api::gsmCodes) decodes back to itself,
// and every septet and escape pair the decoder reads is one that the programs write.
TEST(GsmText, TheAlphabetIsTheProgramsOwn) {
    // Keyed by codes, so two characters encoded alike would fall into one entry and the count
    // below would come out short.
    std::map<std::string, char32_t> programs; // codes -> the character
    // Stops at the basic plane, so that each character fits one wchar_t even where that has 16
    // bits.
    for (char32_t c = 0; c < 0x10000; ++c) {
        // Surrogates are no characters by themselves, so they are not offered to the encoder.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        std::string codes = api::gsmCodes(std::wstring(1, static_cast<wchar_t>(c)));
        // Empty codes mean that the alphabet lacks the character.
        if (!codes.empty())
            programs[codes] = c;
    }
    // 128 septets less the escape 0x1B make 127. A wrong count ends the test here, as the checks
    // below would then prove little.
    ASSERT_EQ(programs.size(), 127u + 10u); // the default alphabet but the escape, the extension
    for (const auto& [codes, c] : programs)
        EXPECT_EQ(decodeText(0, octetsOf(codes)).text, utf8(c)) << hexOf(octetsOf(codes));
    // Together with the count above, finding all 127 single septets leaves exactly 10 entries for
    // the escape pairs. The string is built with its length, so septet 0 is a string of one NUL
    // and not an empty one.
    for (int septet = 0; septet < 0x80; ++septet)
        if (septet != 0x1B)
            EXPECT_TRUE(programs.count(std::string(1, static_cast<char>(septet))))
                << "septet " << septet;
}

// The short message is written in hex, and an odd number of digits makes hex throw. The tables
// call this while they are initialised, so such a slip stops the program before a test runs.
DeliverSm messageOf(std::uint8_t esmClass, std::string_view shortMessage, Tlvs tlvs = {}) {
    DeliverSm message;
    message.source = {1, 1, "491701234567"};
    message.destination = {1, 1, "491709999999"};
    message.esmClass = esmClass;
    message.shortMessage = hex(shortMessage);
    message.tlvs = std::move(tlvs);
    return message;
}
Tlvs sar(std::uint16_t reference, std::uint8_t total, std::uint8_t number) {
    return {sarMsgRefNumTlv(reference), sarTotalSegmentsTlv(total), sarSegmentSeqnumTlv(number)};
}

// A row of the user data table; part is nullopt where the message is to stand on its own.
struct Data {
    const char* name;
    DeliverSm message;
    // Has to be lower case without blanks, as hexOf writes it, because the two are compared as
    // strings.
    std::string octets; // hex
    std::optional<PartOf> part;
    std::vector<std::string> problems;
};

class FindingUserData : public ::testing::TestWithParam<Data> {};

TEST_P(FindingUserData, TakesTheUdhOffAndSaysWhichPart) {
    UserData data = userData(GetParam().message);
    EXPECT_EQ(hexOf(Octets(data.octets.begin(), data.octets.end())), GetParam().octets);
    EXPECT_EQ(data.part, GetParam().part);
    EXPECT_EQ(data.problems, GetParam().problems);
}

// In "050003 2a0201 4869" 05 is the length of the header after it, 00 03 an element of 3 octets,
// and 2a 02 01 its reference, total and number, which leaves 4869 as text. The header comes off by
// its own length even when an element is broken: "04 0003 2a02" promises 3 octets and has 2, yet
// 4869 is still found. If the header's length passes the message's end, no text is left.
const Data userDatas[] = {
    {"no_udh", messageOf(0, "4869"), "4869", std::nullopt, {}},
    // esm_class without 0x40: the octets are text, whatever they look like.
    {"udh_like_octets_without_the_flag",
     messageOf(0, "050003 2a0201 4869"),
     "0500032a02014869",
     std::nullopt,
     {}},
    {"an_8_bit_reference",
     messageOf(0x40, "050003 2a0201 4869"),
     "4869",
     PartOf{PartsBy::udh8, 0x2A, 2, 1},
     {}},
    {"a_16_bit_reference",
     messageOf(0x40, "060804 abcd0302 4869"),
     "4869",
     PartOf{PartsBy::udh16, 0xABCD, 3, 2},
     {}},
    {"another_element_before_it",
     messageOf(0x40, "09 0a0201ff 0003 070302 4869"),
     "4869",
     PartOf{PartsBy::udh8, 7, 3, 2},
     {}},
    {"a_udh_without_concatenation", messageOf(0x40, "03 0a0100 4869"), "4869", std::nullopt, {}},
    {"sar_tlvs",
     messageOf(0, "4869", sar(0x1234, 4, 4)),
     "4869",
     PartOf{PartsBy::sar, 0x1234, 4, 4},
     {}},
    {"the_udh_before_sar_tlvs",
     messageOf(0x40, "050003 2a0201 4869", sar(0x1234, 4, 4)),
     "4869",
     PartOf{PartsBy::udh8, 0x2A, 2, 1},
     {}},
    {"message_payload_when_short_message_is_empty",
     messageOf(0x40, "", {messagePayloadTlv(hex("050003 2a0202 6869"))}),
     "6869",
     PartOf{PartsBy::udh8, 0x2A, 2, 2},
     {}},
    {"one_part_of_one", messageOf(0x40, "050003 2a0101 4869"), "4869", std::nullopt, {}},
    {"part_3_of_2",
     messageOf(0x40, "050003 2a0203 4869"),
     "4869",
     std::nullopt,
     {"the UDH says SMS 3 of 2: the message is taken as one of its own"}},
    {"part_0",
     messageOf(0, "4869", sar(1, 2, 0)),
     "4869",
     std::nullopt,
     {"the sar_ TLVs say SMS 0 of 2: the message is taken as one of its own"}},
    {"sar_tlvs_not_all_there",
     messageOf(0, "4869", {sarMsgRefNumTlv(1), sarSegmentSeqnumTlv(1)}),
     "4869",
     std::nullopt,
     {"the sar_ TLVs are not all there (sar_msg_ref_num, sar_total_segments, "
      "sar_segment_seqnum): the message is taken as one of its own"}},
    {"an_element_past_the_udhs_end",
     messageOf(0x40, "04 0003 2a02 4869"),
     "4869",
     std::nullopt,
     {"an element of the UDH runs past its end"}},
    {"a_udh_past_the_message",
     messageOf(0x40, "09 0003 2a02"),
     "",
     std::nullopt,
     {"the UDH's length (9 octets) runs past the message's 5 octets: its text is not read"}},
    {"a_udh_of_its_length_alone", messageOf(0x40, "00 4869"), "4869", std::nullopt, {}},
    {"a_udh_flag_on_nothing",
     messageOf(0x40, ""),
     "",
     std::nullopt,
     {"esm_class says a UDH comes, but the message is empty"}},
};
INSTANTIATE_TEST_SUITE_P(UserData, FindingUserData, ::testing::ValuesIn(userDatas),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks the two steps joined: problems of the user data come before those of the decoding.
TEST(MessageText, DecodesTheUserDataAndSaysItsProblemsFirst) {
    // Six octets of UDH come off, then 0048 gives H and the lone D83D gives U+FFFD. SMS 3 of 2 is
    // refused as a part, but its text is still decoded.
    DeliverSm message = messageOf(0x40, "050003 2a0203 0048 D83D");
    message.dataCoding = 8;
    EXPECT_EQ(messageText(message),
              (MessageText{"H\uFFFD",
                           true,
                           {"the UDH says SMS 3 of 2: the message is taken as one of its own",
                            "1 surrogate is alone in the UCS-2: each is shown as U+FFFD"}}));
    // The text lies in message_payload alone, so this passes only if messageText goes through the
    // same fallback as userData.
    DeliverSm payload = messageOf(0, "", {messagePayloadTlv(hex("48 69 1B65"))});
    EXPECT_EQ(messageText(payload), (MessageText{"Hi€"}));
}

} // namespace
