// The recorder of what an SMPP provider sends back (telvora/gateways/delivery_recorder.h), through
// the store on a real folder: receipts matched to messages a send settled (after a restart, by
// hex or decimal ids), held until their message's id is known, recorded once however often they
// come and by however many programs, unmatched or unreadable; replies in parts of every kind,
// cut short, crowding the parts held, or of invalid UCS-2; and a history that cannot be written,
// which answers ESME_RX_T_APPN and writes nothing.
#include "telvora/gateways/delivery_recorder.h"
#include "telvora/gateways/send_lines.h"
#include "telvora/smpp/command_status.h"
#include "telvora/store/writer_turn.h"
#include "tests/telvora/harness.h"
#include "win/unique_handle.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <map>

using namespace telvora_test;
using telvora::Delivered;
using telvora::DeliveryRecorder;
using telvora::HistoryStore;
using telvora::SentMessage;
using namespace telvora::smpp;

namespace {

constexpr const char* account = "+40700900001";
constexpr const char* recipient = "+40700000002";

Octets octetsOf(std::string_view text) {
    return Octets(text.begin(), text.end());
}

DeliverSm receipt(std::string_view text, std::string source = "40700000002") {
    DeliverSm message;
    message.source = {1, 1, std::move(source)};
    message.destination = {1, 1, "40700900001"};
    message.esmClass = 0x04;
    message.shortMessage = octetsOf(text);
    return message;
}

DeliverSm delivered(std::string_view id) {
    return receipt("id:" + std::string(id) +
                   " sub:001 dlvrd:001 submit date:2701031159 done "
                   "date:2701031200 stat:DELIVRD err:000 text:Hello");
}

DeliverSm reply(Octets shortMessage, std::uint8_t esmClass = 0, std::uint8_t coding = 0,
                std::string source = "491701234567") {
    DeliverSm message;
    message.source = {1, 1, std::move(source)};
    message.destination = {1, 1, "40700900001"};
    message.esmClass = esmClass;
    message.dataCoding = coding;
    message.shortMessage = std::move(shortMessage);
    return message;
}

// Part number of total of a reply with an 8-bit (or a 16-bit) reference in its UDH.
DeliverSm udhPart(std::string_view text, std::uint8_t number, std::uint8_t total,
                  bool sixteen = false, std::string source = "491701234567",
                  std::uint16_t reference = 0x2A) {
    Octets octets =
        sixteen ? Octets{0x06,
                         0x08,
                         0x04,
                         static_cast<std::uint8_t>(reference >> 8),
                         static_cast<std::uint8_t>(reference),
                         total,
                         number}
                : Octets{0x05, 0x00, 0x03, static_cast<std::uint8_t>(reference), total, number};
    octets.insert(octets.end(), text.begin(), text.end());
    return reply(octets, esmUdhIndicator, 0, std::move(source));
}

DeliverSm sarPart(std::string_view text, std::uint8_t number, std::uint8_t total) {
    DeliverSm message = reply(octetsOf(text));
    message.tlvs = {{tag::sarMsgRefNum, {0x01, 0x02}},
                    {tag::sarTotalSegments, {total}},
                    {tag::sarSegmentSeqnum, {number}}};
    return message;
}

class TelvoraDeliveryRecorder : public ::testing::Test {
  protected:
    std::unique_ptr<DeliveryRecorder> recorder(std::uint64_t replyWaitMs = 60000) {
        return std::make_unique<DeliveryRecorder>(
            store, account,
            [this](std::uint32_t sequence, std::uint32_t status) {
                EXPECT_FALSE(answers.contains(sequence)) << "answered twice: " << sequence;
                answers[sequence] = status;
            },
            replyWaitMs);
    }

    // The message a send settled, its ids in its note, as SendLines writes it.
    void settle(std::string text, std::vector<std::string> partIds) {
        settle(store, std::move(text), std::move(partIds));
    }
    void settle(const HistoryStore& in, std::string text, std::vector<std::string> partIds) {
        telvora::HistoryBacklog backlog;
        const std::vector<std::string> numbers = {recipient};
        telvora::SendLines lines(in, backlog, account, numbers, text, HistoryStore::noDeadline);
        std::vector<telvora::Delivery> deliveries = telvora::deliveriesTo(numbers);
        deliveries[0].went = partIds.size();
        deliveries[0].lastAccepted = "message id " + partIds.back();
        deliveries[0].partIds = std::move(partIds);
        lines.settle(deliveries, deliveries[0].partIds.size(), HistoryStore::noDeadline);
    }

    // The history as a fetch shows it, newest first.
    std::vector<std::string> shown() {
        std::string history;
        EXPECT_TRUE(store.read(account, history));
        return lines(history);
    }

    std::string file() { return bytesOf(std::filesystem::path(store.fileOf(account))); }

    void take(std::vector<DeliverSm> messages, std::uint64_t nowMs = 0) {
        std::vector<Delivered> batch;
        for (DeliverSm& message : messages)
            batch.push_back({nextSequence++, std::move(message)});
        target->take(batch, nowMs, HistoryStore::noDeadline);
    }

    ScratchHome home;
    HistoryStore store{home.path().wstring()};
    std::map<std::uint32_t, std::uint32_t> answers;
    std::uint32_t nextSequence = 1;
    std::unique_ptr<DeliveryRecorder> target = recorder();
};

// A line after its time ("2024-05-01 12:34:56", 19 characters).
std::string afterTime(const std::string& line) {
    return line.size() > 19 ? line.substr(19) : "(no time) " + line;
}

TEST_F(TelvoraDeliveryRecorder, MatchesAReceiptToAMessageSettledBeforeARestart) {
    settle("Hello world, this is a longer text than thirty", {"0ABC0001", "0ABC0002"});
    // The ids follow the settling note, hidden; the fetch still shows the outcome once.
    const std::string bytes = file();
    EXPECT_NE(bytes.find(" bytes back]\n[ids to +40700000002: 0ABC0001 0ABC0002] \"Hello world, "
                         "this is a longer ...\"\n"),
              std::string::npos)
        << bytes;
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_TRUE(shown()[0].ends_with("  [message id 0ABC0002]  [2 SMS]")) << shown()[0];

    // Another program's recorder, later: the ids in decimal, then without leading zeros.
    take({delivered("180092929")});
    take({delivered("abc0002")});
    EXPECT_EQ(answers, (std::map<std::uint32_t, std::uint32_t>{{1, ESME_ROK}, {2, ESME_ROK}}));
    auto history = shown();
    ASSERT_EQ(history.size(), 3u);
    const std::string start = ", receipt for +40700000002, \"Hello world, this is a longer ...\": "
                              "delivered  [at 2027-01-03 12:00]";
    EXPECT_EQ(afterTime(history[1]), start + "  [SMS 1 of 2]");
    EXPECT_EQ(afterTime(history[0]), start + "  [SMS 2 of 2]  [all 2 SMS delivered]");
    EXPECT_EQ(target->receiptsRecorded(), 2u);
}

TEST_F(TelvoraDeliveryRecorder, FindsMessagesSettledBetweenItsWritesAndInAFileReplacedWhole) {
    settle("First", {"0A01"});
    take({delivered("0A01")});
    // Settled after the recorder read the file: found in what the file grew by.
    settle("Second", {"0B02"});
    take({delivered("2818")});
    const std::string state = "delivered  [at 2027-01-03 12:00]";
    EXPECT_EQ(afterTime(shown()[0]), ", receipt for +40700000002, \"Second\": " + state);

    // The file replaced by another history (a copy restored): its notes alone name messages.
    ScratchHome otherHome;
    HistoryStore other{otherHome.path().wstring()};
    settle(other, "Third", {"0C01"});
    settle(other, "Fourth", {"0C02"});
    settle(other, "Fifth", {"0C03"});
    ASSERT_TRUE(CopyFileW(other.fileOf(account).c_str(), store.fileOf(account).c_str(), FALSE));
    take({delivered("0A01")});
    EXPECT_EQ(afterTime(shown()[0]), ", receipt from +40700000002, message id 0A01: " + state +
                                         "  [matches no message sent from here]");
    take({delivered("3074")});
    EXPECT_EQ(afterTime(shown()[0]), ", receipt for +40700000002, \"Fourth\": " + state);
    EXPECT_EQ(answers.size(), 4u);
}

TEST_F(TelvoraDeliveryRecorder, HoldsAReceiptThatCameBeforeItsSubmitAnswer) {
    target->setRunning({{recipient, "Quick", {"", ""}}}, true);
    take({delivered("77"), delivered("99")});
    EXPECT_TRUE(answers.empty()) << "a receipt for an id not known yet was answered";
    EXPECT_TRUE(shown().empty());

    target->setRunning({{recipient, "Quick", {"77", ""}}}, true);
    EXPECT_EQ(answers, (std::map<std::uint32_t, std::uint32_t>{{1, ESME_ROK}}));
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(afterTime(shown()[0]), ", receipt for +40700000002, \"Quick\": delivered  [at "
                                     "2027-01-03 12:00]  [SMS 1 of 2]");
    // No part awaits its answer any more: 99 is no message of ours.
    target->setRunning({{recipient, "Quick", {"77", "78"}}}, false);
    EXPECT_EQ(answers.size(), 2u);
    EXPECT_EQ(afterTime(shown()[0]), ", receipt from +40700000002, message id 99: delivered  [at "
                                     "2027-01-03 12:00]  [matches no message sent from here]");
}

TEST_F(TelvoraDeliveryRecorder, AHeldReceiptIsRecordedAsMatchingNothingWhenTheBindEnds) {
    target->setRunning({{recipient, "Quick", {""}}}, true);
    take({delivered("55")});
    EXPECT_TRUE(answers.empty());
    take({reply(octetsOf("one of two"), esmUdhIndicator)}); // no whole UDH: a reply of its own
    take({udhPart("never ", 1, 2)});
    target->finish(HistoryStore::noDeadline);
    EXPECT_EQ(answers, (std::map<std::uint32_t, std::uint32_t>{
                           {1, ESME_ROK}, {2, ESME_ROK}, {3, ESME_RX_T_APPN}}));
    auto history = shown();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_TRUE(history[0].ends_with("message id 55: delivered  [at 2027-01-03 12:00]  [matches "
                                     "no message sent from here]"))
        << history[0];
}

TEST_F(TelvoraDeliveryRecorder, RecordsTheSameReceiptOnceFromOneOrTwoRecordersOnOneAccount) {
    settle("Twice", {"0042"});
    auto other = recorder(); // another program bound on the same account
    take({delivered("42"), delivered("42")});
    std::vector<Delivered> again = {{nextSequence++, delivered("42")}};
    other->take(again, 0, HistoryStore::noDeadline);
    take({delivered("42")});
    EXPECT_EQ(answers.size(), 4u);
    for (auto [sequence, status] : answers)
        EXPECT_EQ(status, ESME_ROK) << sequence;
    auto history = shown();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(afterTime(history[0]),
              ", receipt for +40700000002, \"Twice\": delivered  [at 2027-01-03 12:00]");
    EXPECT_EQ(target->receiptsRecorded() + other->receiptsRecorded(), 1u);
}

TEST_F(TelvoraDeliveryRecorder, GivesEveryReceiptALineThatSaysWhatItIs) {
    settle("Known", {"0ABC0009"});
    struct Case {
        DeliverSm message;
        std::string line;
    };
    const Case cases[] = {
        {receipt("id:0ABC0009 stat:EXPIRED err:012"),
         ", receipt for +40700000002, \"Known\": not delivered: expired (err 012)"},
        {receipt("id:FFFF stat:DELIVRD", "491709999"),
         ", receipt from +491709999, message id FFFF: delivered  [matches no message sent from "
         "here]"},
        {receipt("no fields at all"),
         ", receipt from +40700000002, without a message id: no state  [not read: no message id: "
         "no receipted_message_id, and no id: in the text; no state: no message_state, and no "
         "stat: in the text]"},
        {receipt("id:0ABC0009 stat:ODD"),
         ", receipt for +40700000002, \"Known\": state \"ODD\"  [not read: stat: \"ODD\" is no "
         "state known here]"},
    };
    for (const Case& c : cases) {
        take({c.message});
        EXPECT_EQ(afterTime(shown()[0]), c.line);
    }
    EXPECT_EQ(answers.size(), std::size(cases));
    EXPECT_TRUE(
        std::all_of(answers.begin(), answers.end(), [](auto& a) { return a.second == ESME_ROK; }));
}

TEST_F(TelvoraDeliveryRecorder, JoinsARepliesPartsOfEachKindAndAnswersThemOnceWritten) {
    struct Case {
        const char* name;
        std::vector<DeliverSm> parts; // the last one in a batch of its own
    };
    const Case cases[] = {
        {"8-bit UDH", {udhPart("see you ", 2, 2), udhPart("Yes, ", 1, 2)}},
        {"16-bit UDH", {udhPart("Yes, ", 1, 2, true), udhPart("see you ", 2, 2, true)}},
        {"sar_", {sarPart("Yes, ", 1, 2), sarPart("see you ", 2, 2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answers.clear();
        const std::uint32_t first = nextSequence;
        take({c.parts[0]});
        EXPECT_TRUE(answers.empty()) << "a part answered before its reply was written";
        take({c.parts[1]});
        EXPECT_EQ(answers, (std::map<std::uint32_t, std::uint32_t>{{first, ESME_ROK},
                                                                   {first + 1, ESME_ROK}}));
        EXPECT_EQ(afterTime(shown()[0]), ", from +491701234567, Yes, see you ");
    }
    EXPECT_EQ(target->repliesRecorded(), 3u);
}

TEST_F(TelvoraDeliveryRecorder, WritesAReplyThatNeverCompletesAfterItsWaitAsWhatCame) {
    target = recorder(1000);
    take({udhPart("first ", 1, 3)}, 5000);
    target->tick(5999, HistoryStore::noDeadline);
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(shown().empty());
    target->tick(6000, HistoryStore::noDeadline);
    EXPECT_EQ(answers, (std::map<std::uint32_t, std::uint32_t>{{1, ESME_ROK}}));
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(afterTime(shown()[0]),
              ", from +491701234567, first   [SMS 2-3 of 3 did not come in time]");
}

TEST_F(TelvoraDeliveryRecorder, WritesTheOldestReplyEarlyWhen64KiBOfPartsAreHeld) {
    // Parts of 200 octets from many senders, none complete: past 64 KiB, the oldest goes.
    std::vector<DeliverSm> parts;
    for (int i = 0; i < 400; ++i)
        parts.push_back(udhPart(std::string(150, static_cast<char>('a' + i % 26)), 1, 2, false,
                                "49170" + std::to_string(1000 + i)));
    take(parts);
    auto history = home.shownLines(); // oldest first
    ASSERT_FALSE(history.empty());
    EXPECT_LT(history.size(), 400u);
    EXPECT_TRUE(history.front().ends_with("[SMS 2 of 2 had not come when more than 64 KiB of "
                                          "parts were held]"))
        << history.front();
    EXPECT_NE(history.front().find(", from +491701000, "), std::string::npos) << history.front();
    EXPECT_EQ(answers.size(), history.size()) << "each part written is answered, no other";
}

TEST_F(TelvoraDeliveryRecorder, ShowsInvalidUcs2AsAReplacementCharacterAndSaysSo) {
    take({reply(Octets{0x00, 'O', 0x00, 'k', 0xD8, 0x00}, 0, 8)});
    EXPECT_EQ(afterTime(shown()[0]).substr(0, 30), ", from +491701234567, Ok\xEF\xBF\xBD  [");
    EXPECT_EQ(answers, (std::map<std::uint32_t, std::uint32_t>{{1, ESME_ROK}}));
}

TEST_F(TelvoraDeliveryRecorder,
       AnswersTemporaryErrorAndWritesNothingWhileAnotherWriterHoldsTheFile) {
    settle("Locked", {"0042"});
    const std::string before = file();
    std::vector<DeliverSm> batch;
    for (int i = 0; i < 1000; ++i)
        batch.push_back(i % 2 ? delivered("42")
                              : receipt("id:" + std::to_string(9000 + i) + " stat:DELIVRD"));
    batch.push_back(udhPart("two", 2, 2));
    batch.push_back(udhPart("one", 1, 2));
    {
        win::Handle other(CreateFileW(store.fileOf(account).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        telvora::WriterTurn turn(other.get(), 0);
        ASSERT_TRUE(turn);
        std::vector<Delivered> delivered;
        for (DeliverSm& message : batch)
            delivered.push_back({nextSequence++, message});
        target->take(delivered, 0, GetTickCount64() + 200);
    }
    EXPECT_EQ(answers.size(), 1002u);
    EXPECT_TRUE(std::all_of(answers.begin(), answers.end(),
                            [](auto& a) { return a.second == ESME_RX_T_APPN; }));
    EXPECT_EQ(file(), before) << "something was written";
    EXPECT_EQ(target->lastProblem(), L"The receipts and replies could not be recorded: another "
                                     L"program kept the history file locked");

    // Delivered again, with the file free: all of them in one write.
    answers.clear();
    take(batch);
    EXPECT_EQ(answers.size(), 1002u);
    EXPECT_TRUE(
        std::all_of(answers.begin(), answers.end(), [](auto& a) { return a.second == ESME_ROK; }));
    EXPECT_EQ(home.shownLines().size(), 1u + 500 + 1 + 1)
        << "the outcome, 500 unmatched, 42 once, a reply";
}

} // namespace
