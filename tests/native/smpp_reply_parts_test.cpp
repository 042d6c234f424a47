// Replies in several parts, joined: in any order, a part twice, replies kept apart by sender,
// destination, reference and total; the incomplete handed out after their time or when too
// much is held (a reply of more than 64 KiB, 1,000 references at once), saying what is missing.
#include "telvora/smpp/reply_parts.h"
#include "smpp_octets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>

namespace telvora::smpp {
void PrintTo(const Reply& r, std::ostream* out) {
    *out << "Reply{" << r.source.address << " -> " << r.destination.address << " at "
         << r.firstPartMs << ", " << r.total << " parts, missing {";
    for (std::size_t number : r.missing)
        *out << number << " ";
    *out << "}, completion " << int(r.completion) << ", \"" << r.text.text << "\", problems {";
    for (const std::string& problem : r.text.problems)
        *out << "\"" << problem << "\" ";
    *out << "}}";
}
} // namespace telvora::smpp

namespace {

using namespace telvora::smpp;
using smpp_test::octetsOf;

constexpr std::uint64_t waitMs = 180000;

struct Sent {
    std::string from = "491701234567";
    std::string to = "491709999999";
};

// A part with an 8-bit reference in its UDH, its text in GSM 7-bit (ASCII letters are the same
// septets).
DeliverSm part(std::uint8_t reference, std::uint8_t total, std::uint8_t number,
               std::string_view text, Sent sent = {}) {
    DeliverSm message;
    message.source = {1, 1, sent.from};
    message.destination = {1, 1, sent.to};
    message.esmClass = esmUdhIndicator;
    message.shortMessage = {0x05, 0x00, 0x03, reference, total, number};
    Octets octets = octetsOf(text);
    message.shortMessage.insert(message.shortMessage.end(), octets.begin(), octets.end());
    return message;
}

DeliverSm part16(std::uint16_t reference, std::uint8_t total, std::uint8_t number,
                 std::string_view text) {
    DeliverSm message = part(0, total, number, text);
    message.shortMessage.erase(message.shortMessage.begin(), message.shortMessage.begin() + 6);
    Octets udh = {0x06,
                  0x08,
                  0x04,
                  static_cast<std::uint8_t>(reference >> 8),
                  static_cast<std::uint8_t>(reference),
                  total,
                  number};
    message.shortMessage.insert(message.shortMessage.begin(), udh.begin(), udh.end());
    return message;
}

DeliverSm sarPart(std::uint16_t reference, std::uint8_t total, std::uint8_t number,
                  std::string_view text) {
    DeliverSm message = part(0, total, number, text);
    message.esmClass = 0;
    message.shortMessage = octetsOf(text);
    message.tlvs = {sarMsgRefNumTlv(reference), sarTotalSegmentsTlv(total),
                    sarSegmentSeqnumTlv(number)};
    return message;
}

// Every reply each call hands out, in turn.
struct Joiner {
    ReplyParts parts{waitMs};
    std::vector<Reply> out;

    void add(const DeliverSm& message, std::uint64_t nowMs = 0) {
        for (Reply& reply : parts.add(message, nowMs))
            out.push_back(std::move(reply));
    }
    void due(std::uint64_t nowMs) {
        for (Reply& reply : parts.due(nowMs))
            out.push_back(std::move(reply));
    }
};

struct Order {
    const char* name;
    std::vector<std::uint8_t> numbers; // the parts of "Hello there, you", in the order they come
};

class JoiningParts : public ::testing::TestWithParam<Order> {};

// Each arrival order, repeats among them, gives the one whole reply when its last new part
// comes, and holds nothing after.
TEST_P(JoiningParts, InAnyOrderAndEachPartOnce) {
    const char* texts[] = {"Hello ", "there, ", "you"};
    Joiner joiner;
    std::set<std::uint8_t> came;
    std::uint64_t nowMs = 10;
    for (std::uint8_t number : GetParam().numbers) {
        bool last = !came.count(number) && came.size() == 2;
        came.insert(number);
        std::size_t before = joiner.out.size();
        joiner.add(part(0x2A, 3, number, texts[number - 1]), nowMs++);
        EXPECT_EQ(joiner.out.size(), before + (last ? 1 : 0)) << "SMS " << int(number);
    }
    ASSERT_EQ(joiner.out.size(), 1u);
    const Reply& reply = joiner.out[0];
    EXPECT_EQ(reply.text, (MessageText{"Hello there, you"}));
    EXPECT_EQ(reply.completion, Completion::whole);
    EXPECT_EQ(reply.total, 3u);
    EXPECT_EQ(reply.missing, std::vector<std::size_t>{});
    EXPECT_EQ(reply.source.address, "491701234567");
    EXPECT_EQ(reply.firstPartMs, 10u);
    EXPECT_EQ(joiner.parts.held(), 0u);
}

const Order orders[] = {
    {"in_order", {1, 2, 3}},
    {"backwards", {3, 2, 1}},
    {"a_part_twice", {2, 1, 1, 3}},
    {"parts_twice_out_of_order", {3, 3, 1, 3, 2}},
};
INSTANTIATE_TEST_SUITE_P(Orders, JoiningParts, ::testing::ValuesIn(orders),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReplyParts, APartTwiceKeepsTheFirstOnly) {
    Joiner joiner;
    joiner.add(part(7, 2, 1, "first "));
    joiner.add(part(7, 2, 1, "again "));
    joiner.add(part(7, 2, 2, "end"));
    ASSERT_EQ(joiner.out.size(), 1u);
    EXPECT_EQ(joiner.out[0].text.text, "first end");
}

// Parts that differ in sender, destination, total, or the way the reference came never join,
// though their reference numbers are equal; each reply completes on its own.
TEST(ReplyParts, KeepsRepliesApart) {
    Joiner joiner;
    joiner.add(part(9, 2, 1, "a1"));
    joiner.add(part(9, 2, 1, "b1", {.from = "491700000000"}));
    joiner.add(part(9, 2, 1, "c1", {.to = "491700000000"}));
    joiner.add(part(9, 3, 1, "d1"));
    joiner.add(part16(9, 2, 1, "e1"));
    joiner.add(sarPart(9, 2, 1, "f1"));
    EXPECT_EQ(joiner.out.size(), 0u);
    joiner.add(sarPart(9, 2, 2, "f2"));
    joiner.add(part16(9, 2, 2, "e2"));
    joiner.add(part(9, 3, 3, "d3"));
    joiner.add(part(9, 2, 2, "c2", {.to = "491700000000"}));
    joiner.add(part(9, 2, 2, "b2", {.from = "491700000000"}));
    joiner.add(part(9, 2, 2, "a2"));
    std::vector<std::string> texts;
    for (const Reply& reply : joiner.out)
        texts.push_back(reply.text.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"f1f2", "e1e2", "c1c2", "b1b2", "a1a2"}));
    joiner.parts.takeAll();
    EXPECT_EQ(joiner.parts.held(), 0u);
}

// A reply in one part, or one whose parts do not hold together, is handed out at once.
TEST(ReplyParts, AReplyInOnePartAtOnce) {
    Joiner joiner;
    DeliverSm ucs2 = part(1, 2, 3, "");
    ucs2.dataCoding = 8;
    ucs2.shortMessage.insert(ucs2.shortMessage.end(), {0x20, 0xAC, 0xD8});
    joiner.add(ucs2, 5);
    DeliverSm plain;
    plain.source = {1, 1, "491701234567"};
    plain.shortMessage = octetsOf("Yes");
    joiner.add(plain, 6);
    ASSERT_EQ(joiner.out.size(), 2u);
    EXPECT_EQ(joiner.out[0].text,
              (MessageText{"€\uFFFD",
                           true,
                           {"the UDH says SMS 3 of 2: the message is taken as one of its own",
                            "UCS-2 takes octets in twos, and 3 octets came: the last is shown as "
                            "U+FFFD"}}));
    EXPECT_EQ(joiner.out[0].firstPartMs, 5u);
    EXPECT_EQ(joiner.out[1].text, (MessageText{"Yes"}));
    EXPECT_EQ(joiner.out[1].total, 1u);
    EXPECT_EQ(joiner.parts.held(), 0u);
}

// Each part is decoded by its own data_coding, and its problems say which part.
TEST(ReplyParts, EachPartInItsOwnCoding) {
    Joiner joiner;
    joiner.add(part(4, 2, 1, "Hi "));
    DeliverSm second = part(4, 2, 2, "");
    second.dataCoding = 8;
    second.shortMessage.insert(second.shortMessage.end(), {0x20, 0xAC, 0xDE, 0x00});
    joiner.add(second);
    ASSERT_EQ(joiner.out.size(), 1u);
    EXPECT_EQ(joiner.out[0].text,
              (MessageText{"Hi €\uFFFD",
                           true,
                           {"SMS 2: 1 surrogate is alone in the UCS-2: each is shown as U+FFFD"}}));
}

// waitMs after its first part, not its last, a reply goes as what came.
TEST(ReplyParts, TheIncompleteAfterTheirTime) {
    Joiner joiner;
    joiner.add(part(3, 5, 4, "four "), 1000);
    joiner.add(part(3, 5, 1, "one "), 1000 + waitMs - 1);
    joiner.add(part(8, 2, 1, "later"), 2000);
    joiner.due(1000 + waitMs - 1);
    EXPECT_EQ(joiner.out.size(), 0u);
    joiner.due(1000 + waitMs);
    ASSERT_EQ(joiner.out.size(), 1u);
    const Reply& reply = joiner.out[0];
    EXPECT_EQ(reply.text,
              (MessageText{"one four ", true, {"SMS 2-3, 5 of 5 did not come in time"}}));
    EXPECT_EQ(reply.missing, (std::vector<std::size_t>{2, 3, 5}));
    EXPECT_EQ(reply.completion, Completion::timedOut);
    EXPECT_EQ(reply.firstPartMs, 1000u);
    // A clock that goes back hands out nothing.
    joiner.due(0);
    EXPECT_EQ(joiner.out.size(), 1u);
    std::vector<Reply> rest = joiner.parts.takeAll();
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].text.problems,
              std::vector<std::string>{"SMS 2 of 2 had not come when the parts held were taken"});
    EXPECT_EQ(rest[0].completion, Completion::takenAll);
    EXPECT_EQ(joiner.parts.held(), 0u);
}

// 255 parts of 248 octets each: more than may be held. The held parts never weigh more than
// 64 KiB; the reply goes early as what came, and the rest of it after its time: the two are
// the whole text, in order.
TEST(ReplyParts, AReplyOfMoreThan64KiB) {
    Joiner joiner;
    std::string whole;
    for (int number = 1; number <= 255; ++number) {
        std::string text(248, static_cast<char>('A' + number % 26));
        whole += text;
        joiner.add(part(1, 255, static_cast<std::uint8_t>(number), text), number);
        ASSERT_LE(joiner.parts.held(), ReplyParts::mostHeldByDefault);
    }
    ASSERT_EQ(joiner.out.size(), 1u);
    const Reply& early = joiner.out[0];
    EXPECT_EQ(early.completion, Completion::crowdedOut);
    std::size_t cameEarly = 255 - early.missing.size();
    EXPECT_EQ(early.missing.front(), cameEarly + 1);
    EXPECT_EQ(early.text.problems,
              std::vector<std::string>{"SMS " + std::to_string(cameEarly + 1) +
                                       "-255 of 255 had not come when more than 64 KiB of parts "
                                       "were held"});
    joiner.due(255 + waitMs);
    ASSERT_EQ(joiner.out.size(), 2u);
    EXPECT_EQ(joiner.out[1].missing.size(), cameEarly);
    EXPECT_EQ(joiner.out[0].text.text + joiner.out[1].text.text, whole);
    EXPECT_EQ(joiner.parts.held(), 0u);
}

// 1,000 first parts of distinct references: the oldest go early, in the order they came, and
// the held parts never weigh more than 64 KiB; the newest still complete.
TEST(ReplyParts, AThousandReferences) {
    Joiner joiner;
    for (int reference = 0; reference < 1000; ++reference) {
        joiner.add(part16(static_cast<std::uint16_t>(reference), 2, 1,
                          "reply " + std::to_string(reference) + std::string(90, '.')),
                   reference);
        ASSERT_LE(joiner.parts.held(), ReplyParts::mostHeldByDefault);
    }
    std::size_t early = joiner.out.size();
    EXPECT_GT(early, 500u);
    for (std::size_t i = 0; i < early; ++i) {
        EXPECT_EQ(joiner.out[i].completion, Completion::crowdedOut);
        EXPECT_EQ(joiner.out[i].firstPartMs, i);
        EXPECT_EQ(joiner.out[i].missing, std::vector<std::size_t>{2});
    }
    joiner.add(part16(999, 2, 2, "end"), 1000);
    ASSERT_EQ(joiner.out.size(), early + 1);
    EXPECT_EQ(joiner.out.back().completion, Completion::whole);
    EXPECT_EQ(joiner.parts.takeAll().size(), 1000 - early - 1);
    EXPECT_EQ(joiner.parts.held(), 0u);
}

} // namespace
