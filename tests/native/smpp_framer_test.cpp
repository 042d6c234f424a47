// The octets off a connection, in the pieces they come in, as whole PDUs; and the streams
// that cannot go on.
#include "telvora/smpp/framer.h"
#include "smpp_octets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace telvora::smpp;
using smpp_test::hex;
using smpp_test::hexOf;

const Octets enquireLink = hex("00000010 00000015 00000000 00000003");
const Octets submitSmResp = hex("00000017 80000004 00000000 00000002 31613262336300");
const Octets unbind = hex("00000010 00000006 00000000 00000004");

Octets stream(const std::vector<Octets>& pdus) {
    Octets octets;
    for (const Octets& pdu : pdus)
        octets.insert(octets.end(), pdu.begin(), pdu.end());
    return octets;
}

// Every PDU the framer has whole, in order, as hex; stops at the first needs-more.
std::vector<std::string> drain(Framer& framer) {
    std::vector<std::string> pdus;
    for (Frame frame = framer.next(); frame.kind == Frame::Kind::pdu; frame = framer.next())
        pdus.push_back(hexOf(frame.pdu));
    return pdus;
}

const std::vector<std::string> allThree = {hexOf(enquireLink), hexOf(submitSmResp), hexOf(unbind)};

TEST(Framer, HandsOutSeveralPdusOfOneRead) {
    Framer framer;
    framer.add(stream({enquireLink, submitSmResp, unbind}));
    EXPECT_EQ(drain(framer), allThree);
    EXPECT_EQ(framer.next().kind, Frame::Kind::needsMore);
    EXPECT_EQ(framer.cut(), std::nullopt);
}

// Every read of any size, the header's octets split too: a PDU comes out once it is whole.
TEST(Framer, HandsOutThePdusOfReadsOfEverySize) {
    Octets octets = stream({enquireLink, submitSmResp, unbind});
    for (size_t size = 1; size <= octets.size(); ++size) {
        Framer framer;
        std::vector<std::string> pdus;
        for (size_t at = 0; at < octets.size(); at += size) {
            framer.add(std::span(octets).subspan(at, std::min(size, octets.size() - at)));
            for (const std::string& pdu : drain(framer))
                pdus.push_back(pdu);
        }
        EXPECT_EQ(pdus, allThree) << "reads of " << size << " octets";
        EXPECT_EQ(framer.cut(), std::nullopt) << "reads of " << size << " octets";
    }
}

TEST(Framer, TakesAPduOfTheLongestLength) {
    Octets longest = hex("00010000 00000005 00000000 00000001");
    longest.resize(longestPdu, 0x61);
    Framer framer;
    framer.add(std::span(longest).first(longestPdu - 1));
    EXPECT_EQ(framer.next().kind, Frame::Kind::needsMore);
    framer.add(std::span(longest).last(1));
    Frame frame = framer.next();
    ASSERT_EQ(frame.kind, Frame::Kind::pdu);
    EXPECT_EQ(frame.pdu, longest);
}

struct Unframed {
    const char* name;
    const char* octets;
    const char* fault;
};

class FramerRefuses : public ::testing::TestWithParam<Unframed> {};

// At once, from the command_length alone; and for good: what follows cannot be found.
TEST_P(FramerRefuses, ACommandLengthThatCannotBeAPdu) {
    Framer framer;
    framer.add(hex(GetParam().octets));
    Frame frame = framer.next();
    while (frame.kind == Frame::Kind::pdu)
        frame = framer.next();
    EXPECT_EQ(frame.kind, Frame::Kind::fault);
    EXPECT_EQ(frame.fault, GetParam().fault);
    framer.add(enquireLink);
    EXPECT_EQ(framer.next().fault, GetParam().fault);
    EXPECT_EQ(framer.cut(), std::nullopt);
}

const Unframed unframed[] = {
    {"zero", "00000000", "a PDU's command_length is 0; it must be 16 to 65536"},
    {"shorter_than_a_header", "0000000f 00000015 00000000 00000003",
     "a PDU's command_length is 15; it must be 16 to 65536"},
    {"longer_than_64_kib", "00010001 00000005",
     "a PDU's command_length is 65537; it must be 16 to 65536"},
    {"after_a_whole_pdu", "00000010 00000015 00000000 00000003 ffffffff",
     "a PDU's command_length is 4294967295; it must be 16 to 65536"},
};

INSTANTIATE_TEST_SUITE_P(Unframed, FramerRefuses, ::testing::ValuesIn(unframed),
                         [](const auto& info) { return std::string(info.param.name); });

// A PDU cut off by the connection's end needs more until the caller says the end came.
TEST(Framer, SaysWhereTheConnectionCutAPdu) {
    Framer framer;
    framer.add(stream({enquireLink, Octets(submitSmResp.begin(), submitSmResp.begin() + 10)}));
    EXPECT_EQ(drain(framer), std::vector<std::string>{hexOf(enquireLink)});
    EXPECT_EQ(framer.next().kind, Frame::Kind::needsMore);
    EXPECT_EQ(framer.cut(), "the connection ended 10 octets into a PDU of 23");

    Framer early;
    early.add(hex("000000"));
    EXPECT_EQ(early.next().kind, Frame::Kind::needsMore);
    EXPECT_EQ(early.cut(), "the connection ended 3 octets into a PDU's command_length");
}

} // namespace
