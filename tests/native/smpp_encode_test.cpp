// What the client sends: each PDU as the octets SMPP 3.4 lays out (and the test SMSC, the npm
// package smpp 0.5.1, encodes the same), and every field the codec refuses to send.
#include "telvora/smpp/encode.h"
#include "smpp_octets.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace telvora::smpp;
using smpp_test::everyField;
using smpp_test::hex;
using smpp_test::hexOf;
using smpp_test::octetsOf;
using smpp_test::receipt;

// A valid message with few fields set. The refusal rows start from it through changed, so it must
// stay valid: a second fault in it could be reported in place of the one a row is about.
SubmitSm hello() {
    SubmitSm message;
    message.source = {5, 0, "smsdesk"};
    message.destination = {1, 1, "491701234567"};
    message.registeredDelivery = 1;
    message.shortMessage = octetsOf("Hello");
    return message;
}

// The first of two segments, with a validity period and a service type, so that optional strings
// and TLVs are encoded in one PDU. The period must have exactly 16 characters, or the encoder
// refuses it.
SubmitSm segment() {
    SubmitSm message;
    message.serviceType = "CMT";
    message.source = {1, 1, "491709999999"};
    message.destination = {1, 1, "491701234567"};
    message.priorityFlag = 1;
    message.validityPeriod = "000001000000000R";
    message.registeredDelivery = 1;
    message.dataCoding = 8;
    // data_coding 8 is UCS-2, so a character takes two octets, high one first: "H" is 00 48. The
    // two characters make an sm_length of 4.
    message.shortMessage = {0x00, 'H', 0x00, 'i'};
    message.tlvs = {sarMsgRefNumTlv(0x1234), sarTotalSegmentsTlv(2), sarSegmentSeqnumTlv(1)};
    return message;
}

// shortMessage stays empty because the encoder refuses a message that has both it and a
// message_payload. The PDU then has an sm_length of 0 and the text follows as a TLV.
SubmitSm payload() {
    SubmitSm message;
    message.source = {5, 0, "smsdesk"};
    message.destination = {1, 1, "491701234567"};
    message.dataCoding = 3;
    message.tlvs = {messagePayloadTlv(octetsOf("payload"))};
    return message;
}

// One call of the encoder and the octets it must give. The call is kept as a function so that it
// runs inside its test; made while the table is built, an EncodeError would end the program before
// any test ran.
struct Sent {
    const char* name;
    std::function<Octets()> encode;
    const char* octets; // header: command_length, command_id, command_status, sequence_number
};

class Encoding : public ::testing::TestWithParam<Sent> {};

TEST_P(Encoding, GivesTheOctetsOfItsFields) {
    // Both sides go through hexOf, so the spaces that split a row into fields do not count, and a
    // mismatch is shown as hex text.
    EXPECT_EQ(hexOf(GetParam().encode()), hexOf(GetParam().octets));
}

// The command_length in a row is counted by hand and must change with the fields. For submit_sm it
// is 16 + 1 + 2 + 8 + 2 + 13 + 3 + 2 + 4 + 1 + 5 = 57, or 0x39. A deliver_sm_resp keeps the NUL of
// its empty message_id even when it refuses, so it is 17 octets, while a refusing
// bind_transceiver_resp or submit_sm_resp is a header of 16.
const Sent sent[] = {
    {"bind_transceiver",
     [] {
         // The interface_version is not among the arguments; the encoder writes 0x34 by itself.
         // The empty braces are the address range, which becomes three zero octets.
         return encodeBindTransceiver(1, {"smsdesk", "secret12", "", {}});
     },
     "00000026 00000009 00000000 00000001"
     "736d736465736b00"   // system_id
     "736563726574313200" // password
     "00"                 // system_type
     "34"                 // interface_version
     "00 00 00"},         // addr_ton, addr_npi, address_range
    {"bind_transceiver_with_every_field_at_its_longest",
     [] {
         // The system_id has 15 characters and the password 8, the most allowed, so their NULs
         // come on top: 16 and 9 octets. 0x7FFFFFFF is the highest sequence number SMPP has.
         return encodeBindTransceiver(0x7FFFFFFF,
                                      {"123456789012345", "12345678", "VMA", {1, 1, "49170"}});
     },
     "00000036 00000009 00000000 7fffffff"
     "31323334353637383930313233343500 313233343536373800 564d4100 34"
     "01 01 343931373000"},
    {"submit_sm", [] { return encodeSubmitSm(2, hello()); },
     "00000039 00000004 00000000 00000002"
     "00"                               // service_type
     "05 00 736d736465736b00"           // source_addr_ton, _npi, source_addr
     "01 01 34393137303132333435363700" // dest_addr_ton, _npi, destination_addr
     "00 00 00"                         // esm_class, protocol_id, priority_flag
     "00 00"                            // schedule_delivery_time, validity_period
     "01 00 00 00"                      // registered_delivery, replace_if_present_flag,
                                        // data_coding, sm_default_msg_id
     "05 48656c6c6f"},                  // sm_length, short_message
    {"submit_sm_with_a_validity_period_and_sar_tlvs",
     [] { return encodeSubmitSm(0x01020304, segment()); },
     "00000060 00000004 00000000 01020304"
     "434d5400 01 01 34393137303939393939393900 01 01 34393137303132333435363700"
     "00 00 01 00 3030303030313030303030303030305200 01 00 08 00"
     "04 00480069"
     "020c 0002 1234" // sar_msg_ref_num
     "020e 0001 02"   // sar_total_segments
     "020f 0001 01"}, // sar_segment_seqnum
    {"submit_sm_with_its_text_in_message_payload", [] { return encodeSubmitSm(3, payload()); },
     "0000003f 00000004 00000000 00000003"
     "00 05 00 736d736465736b00 01 01 34393137303132333435363700 00 00 00 00 00 00 00 03 00"
     "00"                         // sm_length
     "0424 0007 7061796c6f6164"}, // message_payload
    {"submit_sm_with_each_octet_field_its_own_value",
     [] {
         // With a different value in each one-octet field, two fields written in swapped order
         // change the octets. The two times differ as well, for the same reason.
         return encodeSubmitSm(
             0x14, everyField({1, 2, "smsdesk"}, {3, 4, "491701234567"}, "240101120000000+"));
     },
     "0000005f 00000004 00000000 00000014"
     "57415000 01 02 736d736465736b00 03 04 34393137303132333435363700 40 06 07"
     "3234303130313132303030303030302b00 3030303030313030303030303030305200 08 09 0a 0b"
     "08 0500032a0201 4869"}, // sm_length, a UDH (the 1st of 2 SMS of message 0x2a), "Hi"
    {"enquire_link", [] { return encodeEnquireLink(3); }, "00000010 00000015 00000000 00000003"},
    {"enquire_link_resp", [] { return encodeEnquireLinkResp(7); },
     "00000010 80000015 00000000 00000007"},
    {"unbind", [] { return encodeUnbind(4); }, "00000010 00000006 00000000 00000004"},
    {"unbind_resp", [] { return encodeUnbindResp(9); }, "00000010 80000006 00000000 00000009"},
    {"generic_nack", [] { return encodeGenericNack(5, ESME_RINVCMDID); },
     "00000010 80000000 00000003 00000005"},
    {"deliver_sm_resp_with_its_empty_message_id", [] { return encodeDeliverSmResp(6); },
     "00000011 80000005 00000000 00000006 00"},
    {"deliver_sm_resp_refusing", [] { return encodeDeliverSmResp(6, ESME_RX_T_APPN); },
     "00000011 80000005 00000064 00000006 00"},
    // The SMSC's side, for the session's tests: the octets the decoder's table reads.
    {"bind_transceiver_resp",
     [] {
         // The status accepts, so the body is written. The next row passes the same system_id with
         // a refusing status, and the encoder leaves it out.
         return encodeBindTransceiverResp(1, ESME_ROK, "SMSC", {{tag::scInterfaceVersion, {0x34}}});
     },
     "0000001a 80000009 00000000 00000001 534d534300 0210 0001 34"},
    {"bind_transceiver_resp_refused_as_a_header_alone",
     [] { return encodeBindTransceiverResp(1, ESME_RINVPASWD, "SMSC"); },
     "00000010 80000009 0000000e 00000001"},
    {"submit_sm_resp", [] { return encodeSubmitSmResp(2, ESME_ROK, "1a2b3c"); },
     "00000017 80000004 00000000 00000002 31613262336300"},
    {"submit_sm_resp_refused_as_a_header_alone",
     [] { return encodeSubmitSmResp(2, ESME_RTHROTTLED, "1a2b3c"); },
     "00000010 80000004 00000058 00000002"},
    {"deliver_sm_receipt", [] { return encodeDeliverSm(0x10, receipt()); },
     "00000062 00000005 00000000 00000010"
     "00 01 01 34393137303132333435363700 05 00 736d736465736b00 04 00 00 00 00 00 00 00 00"
     "1e 69643a31613262336320737461743a44454c49565244206572723a303030"
     "001e 0007 31613262336300" // receipted_message_id
     "0427 0001 02"},           // message_state
};

INSTANTIATE_TEST_SUITE_P(Sent, Encoding, ::testing::ValuesIn(sent),
                         [](const auto& info) { return std::string(info.param.name); });

// One call that must throw, with the full text of its EncodeError. The text is compared exactly,
// down to "1 character" and "1 octet" in the singular.
struct Refused {
    const char* name;
    std::function<Octets()> encode;
    const char* why;
};

class EncodingRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(EncodingRefuses, AFieldThatSmppDoesNotAllow) {
    try {
        GetParam().encode();
        // Reached only when the call did not throw. An exception of another type is not caught
        // below, and GoogleTest then fails the test itself.
        ADD_FAILURE() << "encoded, expected: " << GetParam().why;
    } catch (const EncodeError& refused) {
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(refused.what(), GetParam().why);
    }
}

// Each call makes a new hello and applies the change to that, so rows do not affect one another.
SubmitSm changed(const std::function<void(SubmitSm&)>& change) {
    SubmitSm message = hello();
    change(message);
    return message;
}

// Most rows are one past a limit, and limits on strings leave out the NUL. The row for a
// submit_sm_resp's message_id needs ESME_ROK, since a refusing response is sent without its
// message_id.
const Refused refused[] = {
    {"system_id_of_16",
     [] {
         return encodeBindTransceiver(1, {"1234567890123456", "secret", "", {}});
     },
     "the bind_transceiver's system_id is 16 characters; SMPP allows 15"},
    // The words give the length, never the password.
    {"password_of_9",
     [] {
         return encodeBindTransceiver(1, {"smsdesk", "secret123", "", {}});
     },
     "the bind_transceiver's password is 9 characters; SMPP allows 8"},
    {"system_type_of_13",
     [] {
         return encodeBindTransceiver(1, {"smsdesk", "secret", "1234567890123", {}});
     },
     "the bind_transceiver's system_type is 13 characters; SMPP allows 12"},
    {"address_range_of_41",
     [] {
         return encodeBindTransceiver(1, {"smsdesk", "secret", "", {0, 0, std::string(41, '1')}});
     },
     "the bind_transceiver's address_range is 41 characters; SMPP allows 40"},
    {"nul_inside_a_system_id",
     [] {
         // The length 8 is given because a string made from the literal alone would stop at the
         // NUL and be "sms", a valid system_id. Sent as it is, the NUL would end the field early
         // and shift those after it.
         return encodeBindTransceiver(1, {std::string("sms\0desk", 8), "secret", "", {}});
     },
     "the bind_transceiver's system_id holds a NUL character"},
    {"service_type_of_6",
     [] { return encodeSubmitSm(2, changed([](SubmitSm& m) { m.serviceType = "ABCDEF"; })); },
     "the submit_sm's service_type is 6 characters; SMPP allows 5"},
    {"source_addr_of_21",
     [] {
         return encodeSubmitSm(
             2, changed([](SubmitSm& m) { m.source.address = std::string(21, '1'); }));
     },
     "the submit_sm's source_addr is 21 characters; SMPP allows 20"},
    {"destination_addr_of_21",
     [] {
         return encodeSubmitSm(
             2, changed([](SubmitSm& m) { m.destination.address = std::string(21, '1'); }));
     },
     "the submit_sm's destination_addr is 21 characters; SMPP allows 20"},
    {"validity_period_of_15",
     [] {
         // Here 15 characters are too few: a time is 16 characters or absent, so the encoder
         // checks for a shorter one too.
         return encodeSubmitSm(2,
                               changed([](SubmitSm& m) { m.validityPeriod = "00000100000000R"; }));
     },
     "the submit_sm's validity_period is 15 characters; SMPP takes 16 or none"},
    {"schedule_delivery_time_of_1",
     [] { return encodeSubmitSm(2, changed([](SubmitSm& m) { m.scheduleDeliveryTime = "R"; })); },
     "the submit_sm's schedule_delivery_time is 1 character; SMPP takes 16 or none"},
    {"schedule_delivery_time_of_17",
     [] {
         // Above 16 the message is the one used for other strings that are too long, not "takes 16
         // or none".
         return encodeSubmitSm(
             2, changed([](SubmitSm& m) { m.scheduleDeliveryTime = "0000010000000000R"; }));
     },
     "the submit_sm's schedule_delivery_time is 17 characters; SMPP allows 16"},
    {"short_message_of_255",
     [] {
         // sm_length is one octet and could hold 255, so the limit of 254 has to be checked for
         // itself.
         return encodeSubmitSm(2, changed([](SubmitSm& m) { m.shortMessage = Octets(255, 'a'); }));
     },
     "the submit_sm's short_message is 255 octets; SMPP allows 254"},
    {"short_message_beside_message_payload",
     [] {
         // The "Hello" of hello stays in place, which gives the message two texts.
         return encodeSubmitSm(
             2, changed([](SubmitSm& m) { m.tlvs = {messagePayloadTlv(octetsOf("more"))}; }));
     },
     "the submit_sm has both a short_message and a message_payload"},
    {"tlv_longer_than_its_length_holds",
     [] {
         return encodeSubmitSm(2, changed([](SubmitSm& m) {
                                   // Without this the message would have both texts and could be
                                   // refused for that instead of for its size.
                                   m.shortMessage.clear();
                                   // A TLV's length has 16 bits. 65536 is the first size that does
                                   // not fit and would be written as 0.
                                   m.tlvs = {messagePayloadTlv(Octets(65536, 'a'))};
                               }));
     },
     "the submit_sm's message_payload is 65536 octets; a TLV holds at most 65535"},
    {"known_tlv_of_the_wrong_size",
     [] {
         return encodeSubmitSm(2, changed([](SubmitSm& m) {
                                   // Made by hand, as sarMsgRefNumTlv takes a number and leaves no
                                   // way to give a single octet.
                                   m.tlvs = {{tag::sarMsgRefNum, {0x12}}};
                               }));
     },
     "the submit_sm's sar_msg_ref_num is 1 octet; it takes 2"},
    {"pdu_over_64_kib",
     [] {
         return encodeSubmitSm(
             2, changed([](SubmitSm& m) {
                 m.shortMessage.clear();
                 // Both TLVs are within their own limit, so just the total is too long: 52 octets
                 // without the text, 4 + 65000 and 4 + 1000 make 66060.
                 m.tlvs = {messagePayloadTlv(Octets(65000, 'a')), {0x1403, Octets(1000, 'b')}};
             }));
     },
     "the submit_sm would be 66060 octets; the longest PDU sent is 65536"},
    {"submit_sm_resp_message_id_of_65",
     [] { return encodeSubmitSmResp(2, ESME_ROK, std::string(65, '1')); },
     "the submit_sm_resp's message_id is 65 characters; SMPP allows 64"},
    {"deliver_sm_short_message_of_255",
     [] {
         // Starts from a valid receipt, so the length of its text is the one thing wrong. The
         // limit holds for deliver_sm as it does for submit_sm.
         DeliverSm message = receipt();
         message.shortMessage = Octets(255, 'a');
         return encodeDeliverSm(0x10, message);
     },
     "the deliver_sm's short_message is 255 octets; SMPP allows 254"},
};

INSTANTIATE_TEST_SUITE_P(Refused, EncodingRefuses, ::testing::ValuesIn(refused),
                         [](const auto& info) { return std::string(info.param.name); });

// The longest fields SMPP allows are sent, not refused (the bounds above are not off by one).
TEST(Encoding, SendsEveryFieldAtItsLongest) {
    // Starts from hello, so the two times stay empty; the three strings and the text set below are
    // at their limits.
    SubmitSm message = hello();
    message.serviceType = "ABCDE";
    message.source.address = std::string(20, '1');
    message.destination.address = std::string(20, '2');
    message.shortMessage = Octets(254, 'a');
    Octets octets = encodeSubmitSm(2, message);
    // In the order of the PDU: header, service_type with its NUL, then type, plan and address
    // twice (20 characters and a NUL), three octets, two empty times, four octets, sm_length and
    // text. That is 332, so a missing NUL or a cut field shows.
    EXPECT_EQ(octets.size(), 16u + 6 + 2 + 21 + 2 + 21 + 3 + 2 + 4 + 1 + 254);
}

} // namespace
