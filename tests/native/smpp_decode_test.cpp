// What an SMSC sends: each PDU from the octets SMPP 3.4 lays out (the test SMSC, the npm
// package smpp 0.5.1, sends the same), and every PDU that cannot be read, with its reason.
#include "telvora/smpp/decode.h"
#include "telvora/smpp/command_status.h"
#include "smpp_octets.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace telvora::smpp {
// Failures show the reason.
void PrintTo(const Fault& fault, std::ostream* out) {
    *out << "Fault{\"" << fault.reason << "\", " << fault.status << "}";
}
} // namespace telvora::smpp

namespace {

using namespace telvora::smpp;
using smpp_test::everyField;
using smpp_test::hex;
using smpp_test::octetsOf;
using smpp_test::pdu;
using smpp_test::receipt;

// Decodes from a buffer of exactly the PDU's size, so that a read past its end is one past
// the allocation, which AddressSanitizer reports.
Decoded decodeExactly(const Octets& octets) {
    // The array is freed when this function returns, while the tests go on reading the Decoded. A
    // view into the PDU left in the result would therefore be a read of freed memory, so this
    // checks that decode copies what it keeps as well as where it stops.
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[octets.size()]);
    std::copy(octets.begin(), octets.end(), exact.get());
    // The span gets its length from octets, the same number the array was allocated with, so the
    // two cannot drift apart.
    return decode(std::span<const std::uint8_t>(exact.get(), octets.size()));
}

// The message that the row deliver_sm_segment_with_sar_tlvs must decode to: segment 2 of 3. Fields
// not set here keep their defaults, and the row has zero octets in their places, so changing one
// means changing the other and the row's command_length.
DeliverSm segment() {
    DeliverSm message;
    message.serviceType = "CMT";
    message.source = {1, 1, "491701234567"};
    message.destination = {1, 1, "491709999999"};
    message.shortMessage = octetsOf("Hi");
    // Values are the raw octets of the PDU, high octet first, so AB CD is the reference 0xABCD.
    // The order of the TLVs is that of the row's octets, since the whole body is compared.
    message.tlvs = {{tag::sarMsgRefNum, {0xAB, 0xCD}},
                    {tag::sarTotalSegments, {0x03}},
                    {tag::sarSegmentSeqnum, {0x02}}};
    return message;
}

// A message whose text is in message_payload and not in short_message, so its row has an sm_length
// of 0.
DeliverSm longReply() {
    DeliverSm message;
    message.source = {1, 1, "491701234567"};
    message.destination = {1, 1, "491709999999"};
    // The tag 0x1403 has no name in the codec. It must come out with its two octets unchanged,
    // after the payload, rather than be dropped or fail the PDU.
    message.tlvs = {{tag::messagePayload, octetsOf("a longer reply")}, {0x1403, {0x01, 0x02}}};
    return message;
}

// One PDU that must decode, with the header and body expected of it. The body has the variant type
// of Decoded itself, so a row fixes which alternative is held as well as its fields: NoBody and
// Unknown are different results, though neither has fields in the table.
struct Received {
    const char* name;
    Octets octets;
    Header header;
    decltype(Decoded::body) body;
};

class Decoding : public ::testing::TestWithParam<Received> {};

// The header and the body are checked apart, so a failure tells which of them was misread. If
// decode gives a Fault instead, the body differs and the failure prints its reason.
TEST_P(Decoding, ReadsEveryField) {
    Decoded decoded = decodeExactly(GetParam().octets);
    EXPECT_EQ(decoded.header, GetParam().header);
    EXPECT_EQ(decoded.body, GetParam().body);
}

// The first number of an expected header is the PDU's whole size. For bind_transceiver_resp that
// is 16 octets of header, 5 of "SMSC" with its NUL and 5 of a TLV (tag 2, length 2, value 1), so
// 26 or 0x1A. A refusing response may be a header alone and then has an empty body, not a Fault;
// the table of broken PDUs shows that an accepting one may not. Octets after the header of an
// enquire_link are passed over, but command_length must still count them, hence 0x13 for three.
const Received received[] = {
    {"bind_transceiver_resp",
     hex("0000001a 80000009 00000000 00000001 534d534300 0210 0001 34"),
     {0x1A, command::bindTransceiverResp, ESME_ROK, 1},
     BindTransceiverResp{"SMSC", {{tag::scInterfaceVersion, {0x34}}}}},
    {"bind_transceiver_resp_refused_as_a_header_alone",
     hex("00000010 80000009 0000000e 00000001"),
     {0x10, command::bindTransceiverResp, ESME_RINVPASWD, 1},
     BindTransceiverResp{}},
    {"submit_sm_resp",
     hex("00000017 80000004 00000000 00000002 31613262336300"),
     {0x17, command::submitSmResp, ESME_ROK, 2},
     SubmitSmResp{"1a2b3c"}},
    {"submit_sm_resp_refused_as_a_header_alone",
     hex("00000010 80000004 00000058 00000002"),
     {0x10, command::submitSmResp, ESME_RTHROTTLED, 2},
     SubmitSmResp{}},
    {"submit_sm_resp_refused_with_an_empty_message_id",
     hex("00000011 80000004 00000014 00000002 00"),
     {0x11, command::submitSmResp, ESME_RMSGQFUL, 2},
     SubmitSmResp{}},
    // A later SMPP version adds TLVs to submit_sm_resp: they are left unread.
    {"submit_sm_resp_with_a_tlv_after_its_message_id",
     hex("0000001c 80000004 00000000 00000002 31613262336300 0423 0001 03"),
     {0x1C, command::submitSmResp, ESME_ROK, 2},
     SubmitSmResp{"1a2b3c"}},
    {"deliver_sm_receipt",
     hex("00000062 00000005 00000000 00000010"
         "00 01 01 34393137303132333435363700 05 00 736d736465736b00 04 00 00 00 00 00 00 00 00"
         "1e 69643a31613262336320737461743a44454c49565244206572723a303030"
         "001e 0007 31613262336300" // receipted_message_id
         "0427 0001 02"),           // message_state
     {0x62, command::deliverSm, ESME_ROK, 0x10},
     receipt()},
    {"deliver_sm_segment_with_sar_tlvs",
     hex("0000004e 00000005 00000000 00000011"
         "434d5400 01 01 34393137303132333435363700 01 01 34393137303939393939393900"
         "00 00 00 00 00 00 00 00 00 02 4869 020c 0002 abcd 020e 0001 03 020f 0001 02"),
     {0x4E, command::deliverSm, ESME_ROK, 0x11},
     segment()},
    {"deliver_sm_with_message_payload_and_an_unknown_tlv",
     hex("00000051 00000005 00000000 00000012"
         "00 01 01 34393137303132333435363700 01 01 34393137303939393939393900"
         "00 00 00 00 00 00 00 00 00 00 0424 000e 61206c6f6e676572207265706c79 1403 0002 0102"),
     {0x51, command::deliverSm, ESME_ROK, 0x12},
     longReply()},
    {"deliver_sm_with_each_octet_field_its_own_value",
     hex("00000054 00000005 00000000 00000013"
         "57415000 01 02 34393137303132333435363700 03 04 34393137303939393939393900"
         "40 06 07 00 3030303030313030303030303030305200 08 09 0a 0b"
         "08 0500032a0201 4869"), // sm_length, a UDH (the 1st of 2 SMS of message 0x2a), "Hi"
     {0x54, command::deliverSm, ESME_ROK, 0x13},
     everyField({1, 2, "491701234567"}, {3, 4, "491709999999"}, "")},
    {"enquire_link",
     hex("00000010 00000015 00000000 00000003"),
     {0x10, command::enquireLink, ESME_ROK, 3},
     NoBody{}},
    {"enquire_link_with_octets_after_its_header",
     hex("00000013 00000015 00000000 00000003 010203"),
     {0x13, command::enquireLink, ESME_ROK, 3},
     NoBody{}},
    {"enquire_link_resp",
     hex("00000010 80000015 00000000 00000007"),
     {0x10, command::enquireLinkResp, ESME_ROK, 7},
     NoBody{}},
    {"unbind",
     hex("00000010 00000006 00000000 00000004"),
     {0x10, command::unbind, ESME_ROK, 4},
     NoBody{}},
    {"unbind_resp",
     hex("00000010 80000006 00000000 00000009"),
     {0x10, command::unbindResp, ESME_ROK, 9},
     NoBody{}},
    {"generic_nack",
     hex("00000010 80000000 00000003 00000005"),
     {0x10, command::genericNack, ESME_RINVCMDID, 5},
     NoBody{}},
    // data_sm: not read, its header kept for the generic_nack.
    {"unknown_command",
     hex("00000014 00000103 00000000 00000021 01020304"),
     {0x14, 0x00000103, ESME_ROK, 0x21},
     Unknown{}},
};

// A row runs as Received/Decoding.ReadsEveryField/unbind, for example, which a test filter can
// select.
INSTANTIATE_TEST_SUITE_P(Received, Decoding, ::testing::ValuesIn(received),
                         [](const auto& info) { return std::string(info.param.name); });

// A receipt's fields up to sm_length: service_type, source, destination, esm_class 0x04, and
// the rest empty.
constexpr const char* receiptFields =
    "00 01 01 34393137303132333435363700 05 00 736d736465736b00 04 00 00 00 00 00 00 00 00";

// Takes the body as hex text and puts a deliver_sm header with status 0 and sequence number 0x10
// before it. A row about a wrong command_length cannot use this and writes its whole PDU with hex.
Octets deliverSm(const std::string& body) {
    return pdu(command::deliverSm, 0, 0x10, body);
}
// The status is ESME_ROK on purpose: with a refusing status an empty body would be allowed, and
// the row without a body would no longer be broken.
Octets bindResp(const std::string& body) {
    return pdu(command::bindTransceiverResp, ESME_ROK, 1, body);
}
// The status is a parameter because it changes what is allowed. An empty body is a fault with
// ESME_ROK, and a message_id without its NUL is one even when the status refuses.
Octets submitResp(std::uint32_t status, const std::string& body) {
    return pdu(command::submitSmResp, status, 2, body);
}
// Gives hex text, not octets: hexTimes(16, "31") is 32 digits that stand for sixteen "1"
// characters. It adds no NUL, so callers append "00" where the field should end.
std::string hexTimes(int count, const char* octet) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += octet;
    return text;
}

// One PDU that must be refused. The reason is compared word for word, so a change of wording in
// the decoder must be made here too, and status is the command_status the Fault carries with it.
struct Broken {
    const char* name;
    Octets octets;
    const char* reason;
    std::uint32_t status;
};

class DecodingRefuses : public ::testing::TestWithParam<Broken> {};

TEST_P(DecodingRefuses, APduThatCannotBeReadAndKeepsItsHeader) {
    const Octets& octets = GetParam().octets;
    Decoded decoded = decodeExactly(octets);
    // The outer parentheses keep the commas inside the braces from being read as further arguments
    // of the macro. The expected value is a whole body holding a Fault, so a PDU that decodes
    // after all fails here as well.
    EXPECT_EQ(decoded.body, (decltype(Decoded::body){Fault{GetParam().reason, GetParam().status}}));
    // The header stays, so that the session answers the right request.
    if (octets.size() >= headerSize) {
        // first<16>() needs at least 16 octets, which is why the 10-octet row must not get here;
        // for it no header is checked. For the others the header must be what readHeader finds,
        // even where command_length itself is wrong.
        EXPECT_EQ(decoded.header, readHeader(std::span(octets).first<headerSize>()));
    }
}

// The status follows the kind of fault. A mandatory string without a NUL, or a PDU that stops
// before a field, is ESME_RINVCMDLEN; a string that is too long has its field's own status, such
// as ESME_RINVSRCADR. A TLV cut short is ESME_RINVOPTPARSTREAM and one of the wrong size
// ESME_RINVPARLEN. String limits leave out the NUL, so sixteen "1" and a NUL are over the 15 of
// system_id. In the row with a wrong command_length, 0x28 says 40, but 16 octets of header and 17
// of body came.
const Broken broken[] = {
    {"shorter_than_a_header", hex("00000010 80000015 0000"),
     "a PDU of 10 octets is shorter than its 16-octet header", ESME_RINVCMDLEN},
    {"command_length_other_than_its_size",
     hex("00000028 00000005 00000000 00000010 0001013439313730313233343536373700"),
     "the deliver_sm's command_length is 40, but 33 octets came", ESME_RINVCMDLEN},
    {"bind_transceiver_resp_system_id_without_end", bindResp("534d5343"),
     "the bind_transceiver_resp's system_id has no end", ESME_RINVCMDLEN},
    {"bind_transceiver_resp_system_id_of_16", bindResp(hexTimes(16, "31") + "00"),
     "the bind_transceiver_resp's system_id is longer than 15 characters", ESME_RINVSYSID},
    {"bind_transceiver_resp_accepted_without_body", bindResp(""),
     "the bind_transceiver_resp ends before its system_id", ESME_RINVCMDLEN},
    {"bind_transceiver_resp_sc_interface_version_of_2", bindResp("534d534300 0210 0002 3400"),
     "the bind_transceiver_resp's sc_interface_version is 2 octets; it takes 1", ESME_RINVPARLEN},
    {"submit_sm_resp_message_id_without_end", submitResp(ESME_ROK, "316132"),
     "the submit_sm_resp's message_id has no end", ESME_RINVCMDLEN},
    {"submit_sm_resp_refused_with_a_message_id_without_end", submitResp(ESME_RTHROTTLED, "31"),
     "the submit_sm_resp's message_id has no end", ESME_RINVCMDLEN},
    {"submit_sm_resp_accepted_without_body", submitResp(ESME_ROK, ""),
     "the submit_sm_resp ends before its message_id", ESME_RINVCMDLEN},
    {"submit_sm_resp_message_id_of_65", submitResp(ESME_ROK, hexTimes(65, "61") + "00"),
     "the submit_sm_resp's message_id is longer than 64 characters", ESME_RINVMSGID},
    {"deliver_sm_service_type_of_6", deliverSm("41424344454600"),
     "the deliver_sm's service_type is longer than 5 characters", ESME_RINVSERTYP},
    {"deliver_sm_cut_after_source_addr", deliverSm("00 01 01 34393137303132333435363700"),
     "the deliver_sm ends before its dest_addr_ton", ESME_RINVCMDLEN},
    {"deliver_sm_source_addr_of_21", deliverSm("00 01 01" + hexTimes(21, "31") + "00"),
     "the deliver_sm's source_addr is longer than 20 characters", ESME_RINVSRCADR},
    {"deliver_sm_destination_addr_without_end",
     deliverSm("00 01 01 34393137303132333435363700 05 00 736d736465736b"),
     "the deliver_sm's destination_addr has no end", ESME_RINVCMDLEN},
    {"deliver_sm_schedule_delivery_time_of_17",
     deliverSm("00 01 01 3100 05 00 3200 04 00 00" + hexTimes(17, "30") + "00"),
     "the deliver_sm's schedule_delivery_time is longer than 16 characters", ESME_RINVSCHED},
    {"deliver_sm_validity_period_without_end",
     deliverSm("00 01 01 3100 05 00 3200 04 00 00 00 303030"),
     "the deliver_sm's validity_period has no end", ESME_RINVCMDLEN},
    {"deliver_sm_cut_before_replace_if_present_flag",
     deliverSm("00 01 01 3100 05 00 3200 04 00 00 00 00 00"),
     "the deliver_sm ends before its replace_if_present_flag", ESME_RINVCMDLEN},
    {"deliver_sm_sm_length_of_255",
     deliverSm(std::string(receiptFields) + "ff" + hexTimes(255, "61")),
     "the deliver_sm's sm_length is 255; SMPP allows 254", ESME_RINVMSGLEN},
    {"deliver_sm_short_message_past_the_end", deliverSm(std::string(receiptFields) + "28 6869"),
     "the deliver_sm's short_message (40 octets) runs past the PDU's end", ESME_RINVMSGLEN},
    {"deliver_sm_cut_inside_a_tlv_tag_and_length",
     deliverSm(std::string(receiptFields) + "00 001e00"),
     "the deliver_sm ends inside a TLV's tag and length", ESME_RINVOPTPARSTREAM},
    {"deliver_sm_tlv_past_the_end", deliverSm(std::string(receiptFields) + "00 001e 0007 316132"),
     "the deliver_sm's receipted_message_id (7 octets) runs past the PDU's end",
     ESME_RINVOPTPARSTREAM},
    {"deliver_sm_unknown_tlv_past_the_end",
     deliverSm(std::string(receiptFields) + "00 1403 0002 01"),
     "the deliver_sm's TLV 0x1403 (2 octets) runs past the PDU's end", ESME_RINVOPTPARSTREAM},
    {"deliver_sm_message_state_of_2", deliverSm(std::string(receiptFields) + "00 0427 0002 0200"),
     "the deliver_sm's message_state is 2 octets; it takes 1", ESME_RINVPARLEN},
    {"deliver_sm_receipted_message_id_of_66",
     deliverSm(std::string(receiptFields) + "00 001e 0042" + hexTimes(66, "31")),
     "the deliver_sm's receipted_message_id is 66 octets; it takes 1 to 65", ESME_RINVPARLEN},
    {"deliver_sm_empty_receipted_message_id",
     deliverSm(std::string(receiptFields) + "00 001e 0000"),
     "the deliver_sm's receipted_message_id is 0 octets; it takes 1 to 65", ESME_RINVPARLEN},
    {"deliver_sm_sar_msg_ref_num_of_1", deliverSm(std::string(receiptFields) + "00 020c 0001 12"),
     "the deliver_sm's sar_msg_ref_num is 1 octet; it takes 2", ESME_RINVPARLEN},
};

// Broken names this group of rows in the test names and also happens to be the row type; the macro
// uses it as text, so the two do not clash.
INSTANTIATE_TEST_SUITE_P(Broken, DecodingRefuses, ::testing::ValuesIn(broken),
                         [](const auto& info) { return std::string(info.param.name); });

// The named accessors, on a receipt as an SMSC sends it.
TEST(DecodedTlvs, NameWhatAReceiptCarries) {
    // The body goes through decode first, so this covers the accessors on TLVs as the decoder
    // leaves them, not on ones made by hand.
    Decoded decoded = decodeExactly(
        deliverSm(std::string(receiptFields) + "00 001e 0007 31613262336300 0427 0001 02"));
    // Gives null when the body is another alternative, such as a Fault. The pointer is into
    // decoded, which must outlive its use.
    const auto* receipt = std::get_if<DeliverSm>(&decoded.body);
    // ASSERT and not EXPECT: the test has to stop here, as the lines below dereference the
    // pointer.
    ASSERT_NE(receipt, nullptr);
    // The TLV is 7 octets long, six characters and a NUL, and the accessor leaves the NUL out.
    EXPECT_EQ(receiptedMessageId(receipt->tlvs), "1a2b3c");
    EXPECT_EQ(messageState(receipt->tlvs), 2);
    // A TLV that did not come is nullopt, which a caller can tell from one whose value is 0.
    EXPECT_EQ(sarMsgRefNum(receipt->tlvs), std::nullopt);
    EXPECT_EQ(messagePayload(receipt->tlvs), std::nullopt);
}

TEST(DecodedTlvs, NameASegmentsAndAPayload) {
    Tlvs tlvs = segment().tlvs;
    // Two octets are joined high one first: 0xAB times 256 plus 0xCD. Read the other way round
    // they would give 0xCDAB.
    EXPECT_EQ(sarMsgRefNum(tlvs), 0xABCD);
    EXPECT_EQ(sarTotalSegments(tlvs), 3);
    EXPECT_EQ(sarSegmentSeqnum(tlvs), 2);
    EXPECT_EQ(messagePayload(longReply().tlvs), octetsOf("a longer reply"));
    EXPECT_EQ(scInterfaceVersion({{tag::scInterfaceVersion, {0x34}}}), 0x34);
}

// Some SMSCs send receipted_message_id without its NUL: its length says where it ends.
TEST(DecodedTlvs, TakeAReceiptedMessageIdWithoutItsNul) {
    // The length is 6 and the value ends with its last character, so the accessor must not cut off
    // the final octet without checking that it is a NUL. The decoder must accept this too, as it
    // takes 1 to 65 octets.
    Decoded decoded =
        decodeExactly(deliverSm(std::string(receiptFields) + "00 001e 0006 316132623363"));
    const auto* receipt = std::get_if<DeliverSm>(&decoded.body);
    ASSERT_NE(receipt, nullptr);
    EXPECT_EQ(receiptedMessageId(receipt->tlvs), "1a2b3c");
}

// Of two TLVs with one tag, the first counts; a TLV made by hand with the wrong size is not
// read at all.
TEST(DecodedTlvs, GiveTheFirstOfATagAndNothingOfTheWrongSize) {
    // The values differ, 2 and 5, so the result shows which of the two was taken.
    EXPECT_EQ(messageState({{tag::messageState, {0x02}}, {tag::messageState, {0x05}}}), 2);
    // These lists are built by hand because decode refuses a known TLV of the wrong size and would
    // not hand one on. The accessor must check the size itself, or it would read an octet that an
    // empty value does not have.
    EXPECT_EQ(messageState({{tag::messageState, {}}}), std::nullopt);
    EXPECT_EQ(sarMsgRefNum({{tag::sarMsgRefNum, {0x01}}}), std::nullopt);
}

} // namespace
