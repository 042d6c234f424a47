// Delivery receipts: the TLVs and the receipt text in the forms providers send (keys in any
// case and order, fields missing, padded or extra), and texts that cannot be read, each with
// its reason.
#include "telvora/smpp/receipt.h"
#include "smpp_octets.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace telvora::smpp {
// Failures show every field.
void PrintTo(const ReceiptTime& t, std::ostream* out) {
    *out << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute;
    // Seconds are shown only when the receipt gave them, so a time with 00 seconds can be told
    // from one without any.
    if (t.second)
        *out << ":" << *t.second;
}
// Missing values are printed as "none", or -1 for the counts, to keep them apart from a real 0.
// The kind and the state appear as the numbers of their enums.
void PrintTo(const Receipt& r, std::ostream* out) {
    *out << "Receipt{kind " << int(r.kind) << ", id \"" << r.messageId << "\", state "
         << (r.state ? std::to_string(int(*r.state)) : "none") << " raw \"" << r.rawState
         << "\", err \"" << r.error << "\", sub " << (r.submitted ? int(*r.submitted) : -1)
         << ", dlvrd " << (r.delivered ? int(*r.delivered) : -1) << ", submit ";
    // Both arms of the conditional must have the same type. PrintTo returns void, so the stream
    // expression is cast to void as well.
    r.submitDate ? PrintTo(*r.submitDate, out) : void(*out << "none");
    *out << ", done ";
    r.doneDate ? PrintTo(*r.doneDate, out) : void(*out << "none");
    *out << ", text \"" << r.text << "\", problems {";
    for (const std::string& problem : r.problems)
        *out << "\"" << problem << "\" ";
    *out << "}}";
}
} // namespace telvora::smpp

namespace {

using namespace telvora::smpp;
using smpp_test::octetsOf;

// The default esm_class 0x04 marks a delivery receipt; with 0x00 readReceipt would return nothing.
// Tests of the kind or of a UDH pass their own value.
DeliverSm receiptOf(std::string_view text, Tlvs tlvs = {}, std::uint8_t esmClass = 0x04) {
    DeliverSm message;
    message.source = {1, 1, "491701234567"};
    message.destination = {5, 0, "smsdesk"};
    message.esmClass = esmClass;
    message.shortMessage = octetsOf(text);
    message.tlvs = std::move(tlvs);
    return message;
}

// The value ends in a zero octet, as a C-octet string does, and the expected ids do not have it.
// idTlv("") is therefore a TLV holding a lone zero, which has to count as no id, so that the
// text's id is used.
Tlv idTlv(std::string_view id) {
    Octets value = octetsOf(id);
    value.push_back(0);
    return {tag::receiptedMessageId, value};
}
// A message_state that is known wins over the text's stat:, and rawState then holds its number,
// such as "5", in place of the word. With 9, which is not known, the text's state is used and a
// problem is still listed.
Tlv stateTlv(std::uint8_t state) {
    return {tag::messageState, {state}};
}

// The values here must agree with appendixReceipt below. The rows that reorder, respace or extend
// this form expect that same receipt, so a value changed here has to be changed in them too.
constexpr const char* appendixForm =
    "id:0123456789 sub:001 dlvrd:001 submit date:2401151230 done date:2401151231 stat:DELIVRD "
    "err:000 text:Hello there";

// A row of the three receipt tables: a deliver_sm and the whole Receipt it must give. Members that
// a row leaves out stand at their defaults, so an absent field is expected to be absent.
struct Case {
    const char* name;
    DeliverSm message;
    Receipt receipt;
};

class ReadingReceipts : public ::testing::TestWithParam<Case> {};

TEST_P(ReadingReceipts, ReadsEachField) {
    // readReceipt returns an optional, compared here with a plain Receipt. An empty one is simply
    // unequal, so a message not taken as a receipt fails the row without a dereference.
    EXPECT_EQ(readReceipt(GetParam().message), GetParam().receipt);
}

// Shared by five rows of the table below, which copy it while they are initialised. It has to stay
// above them, since objects of one source file are initialised in the order they are defined.
// 2401151230 reads as 2024-01-15 12:30 with no seconds, and 001 as the number 1, while the error
// stays the string "000".
const Receipt appendixReceipt{.messageId = "0123456789",
                              .state = ReceiptState::delivered,
                              .rawState = "DELIVRD",
                              .error = "000",
                              .submitted = 1,
                              .delivered = 1,
                              .submitDate = ReceiptTime{2024, 1, 15, 12, 30},
                              .doneDate = ReceiptTime{2024, 1, 15, 12, 31},
                              .text = "Hello there"};

// The forms that read to the whole receipt.
const Case readable[] = {
    {"the_test_smscs_tlvs_and_text",
     smpp_test::receipt(),
     {.messageId = "1a2b3c", .state = ReceiptState::delivered, .rawState = "2", .error = "000"}},
    {"the_text_alone_in_its_usual_form", receiptOf(appendixForm), appendixReceipt},
    {"keys_in_other_cases_and_another_order",
     receiptOf("STAT:DELIVRD Err:000 Done Date:2401151231 ID:0123456789 SUBMIT DATE:2401151230 "
               "Dlvrd:001 Sub:001 Text:Hello there"),
     appendixReceipt},
    {"blanks_around_the_colons_and_other_blanks",
     receiptOf("id : 0123456789\tsub: 001  dlvrd:001\r\nsubmit date: 2401151230 done date "
               ":2401151231 stat:  DELIVRD err: 000 text: Hello there  \r\n"),
     appendixReceipt},
    {"dates_with_underscores_or_no_blank",
     receiptOf("id:0123456789 sub:001 dlvrd:001 submit_date:2401151230 donedate:2401151231 "
               "stat:DELIVRD err:000 text:Hello there"),
     appendixReceipt},
    {"extra_fields_passed_over",
     receiptOf("id:0123456789 imsi:262011234567890 sub:001 dlvrd:001 submit date:2401151230 "
               "done date:2401151231 stat:DELIVRD mcc:262 err:000 msgid:99 text:Hello there"),
     appendixReceipt},
    {"dates_with_seconds",
     receiptOf("id:7 submit date:240229235958 done date:991231000000 stat:DELIVRD"),
     {.messageId = "7",
      .state = ReceiptState::delivered,
      .rawState = "DELIVRD",
      .submitDate = ReceiptTime{2024, 2, 29, 23, 59, 58},
      .doneDate = ReceiptTime{2099, 12, 31, 0, 0, 0}}},
    {"the_usual_fields_missing",
     receiptOf("id:42 stat:UNDELIV err:0A1"),
     {.messageId = "42",
      .state = ReceiptState::undeliverable,
      .rawState = "UNDELIV",
      .error = "0A1"}},
    // Some providers write message_state's names.
    {"a_state_by_message_states_name",
     receiptOf("id:42 stat:undeliverable"),
     {.messageId = "42", .state = ReceiptState::undeliverable, .rawState = "undeliverable"}},
    {"a_key_twice_counts_the_first_time",
     receiptOf("id:1 stat:ENROUTE id:2 stat:DELIVRD"),
     {.messageId = "1", .state = ReceiptState::enroute, .rawState = "ENROUTE"}},
    // Our own message's start may hold anything: nothing in it is a field.
    {"nothing_after_text_is_a_field",
     receiptOf("text:id:99 stat:REJECTD id:5 stat:EXPIRED"),
     {.rawState = "",
      .text = "id:99 stat:REJECTD id:5 stat:EXPIRED",
      .problems = {"no message id: no receipted_message_id, and no id: in the text",
                   "no state: no message_state, and no stat: in the text"}}},
    {"an_empty_value_before_the_next_key",
     receiptOf("id:3 err: stat:EXPIRED text:"),
     {.messageId = "3", .state = ReceiptState::expired, .rawState = "EXPIRED"}},
};
// Several rows fix rules that are easy to break. The first of two equal keys counts, so id:1 wins
// over id:2. "msgid:99" must not be taken for id:. After text: nothing is a key, so a receipt that
// begins with it has neither id nor state. "err: stat:EXPIRED" leaves the error empty and does not
// take the next key as its value.
INSTANTIATE_TEST_SUITE_P(Readable, ReadingReceipts, ::testing::ValuesIn(readable),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the TLVs and the text disagree, or the TLVs stand alone.
const Case tlvs[] = {
    // Providers give the TLV in hex and the text in decimal: the TLV is the id.
    {"receipted_message_id_before_the_texts_id",
     receiptOf("id:6699 stat:DELIVRD", {idTlv("1a2b")}),
     {.messageId = "1a2b", .state = ReceiptState::delivered, .rawState = "DELIVRD"}},
    {"message_state_before_the_texts_stat",
     receiptOf("id:1 stat:DELIVRD", {stateTlv(5)}),
     {.messageId = "1", .state = ReceiptState::undeliverable, .rawState = "5"}},
    {"the_tlvs_with_no_text",
     receiptOf("", {idTlv("ABC"), stateTlv(8)}),
     {.messageId = "ABC", .state = ReceiptState::rejected, .rawState = "8"}},
    {"an_empty_receipted_message_id_leaves_the_texts",
     receiptOf("id:77 stat:ACCEPTD", {idTlv("")}),
     {.messageId = "77", .state = ReceiptState::accepted, .rawState = "ACCEPTD"}},
    {"an_unknown_message_state_leaves_the_texts",
     receiptOf("id:1 stat:DELETED", {stateTlv(9)}),
     {.messageId = "1",
      .state = ReceiptState::deleted,
      .rawState = "DELETED",
      .problems = {"message_state 9 is no state known here"}}},
    {"an_unknown_message_state_alone",
     receiptOf("id:1", {stateTlv(0)}),
     {.messageId = "1", .rawState = "0", .problems = {"message_state 0 is no state known here"}}},
    // An id's octets beyond ASCII are read as Latin-1, so that the id is valid UTF-8.
    {"an_id_beyond_ascii",
     receiptOf("", {idTlv("ab\xE9"), stateTlv(2)}),
     {.messageId = "ab\xC3\xA9", .state = ReceiptState::delivered, .rawState = "2"}},
};
// The three instantiations share one test body; the first argument sets their test names apart and
// lets one table be run by a filter.
INSTANTIATE_TEST_SUITE_P(Tlvs, ReadingReceipts, ::testing::ValuesIn(tlvs),
                         [](const auto& info) { return std::string(info.param.name); });

// What cannot be read is said, and the rest is still read.
const Case unreadable[] = {
    {"free_text",
     receiptOf("Your message to 491701234567 was delivered"),
     {.problems = {"no message id: no receipted_message_id, and no id: in the text",
                   "no state: no message_state, and no stat: in the text"}}},
    {"nothing_at_all",
     receiptOf(""),
     {.problems = {"no message id: no receipted_message_id, and no id: in the text",
                   "no state: no message_state, and no stat: in the text"}}},
    {"an_unknown_state_kept_as_it_came",
     receiptOf("id:5 stat:FAILED err:101"),
     {.messageId = "5",
      .rawState = "FAILED",
      .error = "101",
      .problems = {"stat: \"FAILED\" is no state known here"}}},
    {"an_id_longer_than_smpp_allows",
     receiptOf("id:" + std::string(65, '7') + " stat:DELIVRD"),
     {.state = ReceiptState::delivered,
      .rawState = "DELIVRD",
      .problems = {"the message id is 65 characters; SMPP allows at most 64"}}},
    {"counts_and_times_that_are_none",
     receiptOf("id:5 sub:abc dlvrd:1234567890 submit date:2413011200 done date:24020230 "
               "stat:DELIVRD"),
     {.messageId = "5",
      .state = ReceiptState::delivered,
      .rawState = "DELIVRD",
      .problems = {"sub: \"abc\" is no count", "dlvrd: \"1234567890\" is no count",
                   "submit date: \"2413011200\" is no time YYMMDDhhmm or YYMMDDhhmmss",
                   "done date: \"24020230\" is no time YYMMDDhhmm or YYMMDDhhmmss"}}},
    {"days_beyond_their_month",
     receiptOf("id:5 submit date:2302291200 done date:2404311200 stat:DELIVRD"),
     {.messageId = "5",
      .state = ReceiptState::delivered,
      .rawState = "DELIVRD",
      .problems = {"submit date: \"2302291200\" is no time YYMMDDhhmm or YYMMDDhhmmss",
                   "done date: \"2404311200\" is no time YYMMDDhhmm or YYMMDDhhmmss"}}},
    {"a_long_value_is_cut_in_its_reason",
     receiptOf("id:5 stat:" + std::string(40, 'X')),
     {.messageId = "5",
      .rawState = std::string(40, 'X'),
      .problems = {"stat: \"XXXXXXXXXXXXXXXXXXXXXXXX...\" is no state known here"}}},
    {"a_udh_that_runs_past_the_receipt",
     receiptOf("\x30id:5 stat:DELIVRD", {}, 0x44),
     {.problems = {"the UDH's length (48 octets) runs past the message's 18 octets: its text "
                   "is not read",
                   "no message id: no receipted_message_id, and no id: in the text",
                   "no state: no message_state, and no stat: in the text"}}},
};
// The id of 65 characters is dropped whole, with one reason and not a second one for a missing id.
// 2302291200 fails because 2023 has no 29 February, while the readable table accepts 240229. The
// long state is shortened in its reason, but rawState keeps all 40 characters. In the last row
// 0x44 sets the UDH flag, so the first octet, 0x30, is read as a header of 48 octets in a message
// of 18; no text is left, and the id and state are missing as well.
INSTANTIATE_TEST_SUITE_P(Unreadable, ReadingReceipts, ::testing::ValuesIn(unreadable),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Receipts, TheKindIsEsmClasssMessageType) {
    // The rows agree with comparing the bits under 0x3C as one value: 0x87 leaves 0x04 and is a
    // receipt, while 0x0C stays 0x0C and is none. Testing the bits one by one would take 0x0C for
    // both a receipt and an acknowledgement.
    const std::pair<std::uint8_t, std::optional<ReceiptKind>> kinds[] = {
        {0x00, std::nullopt},                 // a reply
        {0x40, std::nullopt},                 // a reply with a UDH
        {0x04, ReceiptKind::final},           // the SMSC's delivery receipt
        {0x44, ReceiptKind::final},           // the same with a UDH
        {0x87, ReceiptKind::final},           // the other bits do not count
        {0x08, ReceiptKind::acknowledgement}, // the phone's delivery acknowledgement
        {0x10, std::nullopt},                 // the user's acknowledgement
        {0x18, std::nullopt},                 // a conversation's abort
        {0x20, ReceiptKind::intermediate},    // a notification on the way
        {0x0C, std::nullopt},                 // no message type
    };
    for (auto [esmClass, kind] : kinds) {
        // The cast to int makes the message show a number, as a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(receiptKind(esmClass), kind) << "esm_class " << int(esmClass);
        // The text stays the same for all the rows, so esm_class alone decides whether there is a
        // receipt.
        DeliverSm message = receiptOf("id:1 stat:DELIVRD", {}, esmClass);
        EXPECT_EQ(readReceipt(message).has_value(), kind.has_value()) << int(esmClass);
        // A failed EXPECT does not end the test, so both optionals are checked before they are
        // dereferenced.
        if (kind && readReceipt(message))
            EXPECT_EQ(readReceipt(message)->kind, *kind);
    }
}

TEST(Receipts, EachStateHasItsWordsFromTheTlvAndTheText) {
    // A row holds message_state's number, the word of the receipt text and the words that
    // plainState gives. The numbers run from 1 to 8; 0 and 9 are tried as unknown ones in the
    // table of TLVs.
    const std::tuple<std::uint8_t, const char*, std::string_view> states[] = {
        {1, "ENROUTE", "en route"},
        {2, "DELIVRD", "delivered"},
        {3, "EXPIRED", "not delivered: expired"},
        {4, "DELETED", "not delivered: deleted"},
        {5, "UNDELIV", "not delivered: undeliverable"},
        {6, "ACCEPTD", "accepted"},
        {7, "UNKNOWN", "unknown"},
        {8, "REJECTD", "rejected"},
    };
    for (auto [value, word, words] : states) {
        // This receipt has no stat: in its text and the next has no TLVs, so each state can come
        // from one source alone.
        std::optional<Receipt> byTlv = readReceipt(receiptOf("id:1", {stateTlv(value)}));
        std::optional<Receipt> byText = readReceipt(receiptOf(std::string("id:1 stat:") + word));
        // ASSERT and not EXPECT, because the lines below dereference both receipts and both
        // states. It ends the whole test, so the states after a failing one are not tried.
        ASSERT_TRUE(byTlv && byTlv->state && byText && byText->state) << word;
        EXPECT_EQ(*byTlv->state, *byText->state) << word;
        // Checking the words for the text's state is enough, as the line above has compared it
        // with the TLV's.
        EXPECT_EQ(plainState(*byText->state), words) << word;
        EXPECT_EQ(byText->problems, std::vector<std::string>{}) << word;
    }
}

} // namespace
