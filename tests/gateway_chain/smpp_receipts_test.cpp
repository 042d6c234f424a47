// Delivery receipts and replies from the test SMSC (tests/gateway_chain/smsc/smsc.js) in the
// history that Get History hands out: each test asks the SMSC, through its control port, for
// receipts of what its account sends or for replies to it, then sends and fetches through
// TELVORA.dll as a program does. Each test has an account of its own ("smsdesk01-NAME"), so
// none gets another's receipts and replies.
#include "tests/gateway_chain/chain.h"
#include "tests/telvora/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

using namespace chain;

namespace {

// The lines of a history that hold every one of the words.
std::vector<std::string> linesWith(const std::vector<std::string>& history,
                                   const std::vector<std::string>& words) {
    std::vector<std::string> found;
    for (const std::string& line : history)
        if (std::all_of(words.begin(), words.end(),
                        [&](const std::string& word) { return line.find(word) != line.npos; }))
            found.push_back(line);
    return found;
}

// The lines of a history file that a fetch shows (those ending in CR LF), in the file's order.
std::vector<std::string> shownLines(const std::string& file) {
    std::vector<std::string> lines;
    std::istringstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.ends_with('\r') && !in.eof())
            lines.push_back(line.substr(0, line.size() - 1));
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// One program's library: a folder of its own with TELVORA.dll and a TELVORA.ini for the
// SMSC's account name, loaded. Unless it stays bound (minutes), each transaction is on a bind
// of its own, unbound at its end, as a program that is closed between them.
class Program {
  public:
    explicit Program(const std::string& account, const std::string& stayBound = "0")
        : account_(account), staysBound_(stayBound != "0"), folder_(L"receipts", TELVORA_DLL_PATH) {
        const Smsc& smsc = Smsc::get();
        folder_.configure("[gateway]\r\nurl = " + smsc.url + "\r\nsystem-id = " + account +
                          "\r\nstay-bound = " + stayBound + "\r\n");
        library_ = std::make_unique<telvora_test::LoadedLibrary>(folder_.dll().c_str());
        EXPECT_TRUE(library_->ok());
        library_->setProxy("", "", "");
    }

    int32_t send(const std::string& destination, const std::wstring& text) {
        library_->send(Services::get().accountUser.c_str(), Smsc::get().password.c_str(),
                       destination.c_str(), ansi(text).c_str(), api::RequestKind::Send, nullptr);
        return library_->waitForEnd();
    }
    // Get History: the lines it hands out, or nothing and About's reason.
    std::vector<std::string> history() {
        library_->send(Services::get().accountUser.c_str(), Smsc::get().password.c_str(), "", "",
                       api::RequestKind::FetchHistory, nullptr);
        if (library_->waitForEnd() != 0) {
            ADD_FAILURE() << "Get History failed: " << utf8(telvora_test::aboutOf(*library_));
            return {};
        }
        return telvora_test::lines(library_->history());
    }
    std::wstring about() { return telvora_test::aboutOf(*library_); }
    // The program ends: its library goes.
    void close() { library_.reset(); }

    // A bind the library keeps is ended by the SMSC (its unbind), so that no other test meets
    // it in the SMSC's log.
    ~Program() {
        if (!staysBound_ || !library_)
            return;
        smscControl("session", account_, "do=unbind");
        EXPECT_TRUE(telvora_test::waitFor([&] {
            return about().find(L"Not bound to the gateway now.") != std::wstring::npos;
        })) << utf8(about());
    }

  private:
    std::string account_;
    bool staysBound_;
    LibraryFolder folder_;
    std::unique_ptr<telvora_test::LoadedLibrary> library_;
};

class SmppReceipts : public ChainTest {
  protected:
    void SetUp() override {
        ChainTest::SetUp();
        ASSERT_TRUE(Smsc::get().ready()) << "run through with-gateway.sh";
        ASSERT_FALSE(Smsc::get().control.empty());
    }

    // The account's history file as the store keeps it (hidden lines too).
    std::string historyFile() const {
        for (const auto& [path, bytes] : home_.files())
            if (path.filename().wstring().starts_with(L"history-"))
                return bytes;
        return {};
    }

    telvora_test::ScratchHome home_;
};

const std::string firstNumber = "+40700000002";
const std::string secondNumber = "+40700000004";

// Each way a provider writes a receipt: its id as submit_sm_resp gave it, in hex without
// leading zeros, in decimal, with leading zeros; by TLV and text, by text only, by TLV only;
// after the submit's answer and before it. A message of 2 SMS to two numbers: Get History
// then shows each SMS delivered, once, and each number's message wholly delivered.
TEST_F(SmppReceipts, EachWayOfWritingAReceiptShowsTheMessageDelivered) {
    struct Way {
        const char* name; // the account's
        const char* params;
    };
    const Way ways[] = {
        {"same", "id=same&carry=both"},  {"hex", "id=hex&carry=text"},
        {"dec", "id=dec&carry=text"},    {"zeros", "id=zeros&carry=tlv"},
        {"early", "id=same&when=early"}, {"erly2", "id=dec&carry=text&when=early"},
    };
    const std::wstring twoSms = numberedText(200, L"receipts");
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const std::string name = smscAccount(way.name);
        smscControl("receipts", name, way.params);
        SmscLog log;
        Program program(name);
        const std::wstring text = widened(way.name) + L": " + twoSms;
        ASSERT_EQ(program.send(firstNumber + "; " + secondNumber, text), 0)
            << utf8(program.about());
        const std::vector<std::string> history = program.history();
        std::string start = "\"";
        start.append(way.name).append(": ");
        for (const std::string& number : {firstNumber, secondNumber}) {
            const auto receipts = linesWith(history, {"receipt for " + number, start, "delivered"});
            EXPECT_EQ(receipts.size(), 2u) << joined(history);
            EXPECT_EQ(linesWith(receipts, {"[all 2 SMS delivered]"}).size(), 1u) << joined(history);
        }
        EXPECT_EQ(deliveriesTaken(log.since(), "receipt"), 4u);
    }
}

// Replies in each coding and each way of joining parts show whole, from their sender.
TEST_F(SmppReceipts, EachReplyShowsWholeFromItsSender) {
    struct Way {
        const char* name;
        std::string params;
        std::string shown; // what the history line holds after the sender
    };
    const std::string longGsm(300, 'g');
    const Way ways[] = {
        {"gsm", "coding=gsm&text=Hi%20%E2%82%AC5%20%5Bok%5D", "Hi €5 [ok]"},
        {"udh8", "coding=gsm&split=udh8&text=" + longGsm, longGsm},
        {"udh16", "coding=latin1&split=udh16&text=Ol%C3%A1%20" + longGsm, "Olá " + longGsm},
        {"sar", "coding=ucs2&split=sar&text=%C8%98i%20" + longGsm, "Și " + longGsm},
        {"ucs2", "coding=ucs2&text=%C8%9Bar%C4%83%20%F0%9F%98%80", "țară 😀"},
        {"lone", "coding=ucs2-lone&text=ab",
         "a\xEF\xBF\xBD"
         "b"},
    };
    size_t replies = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const std::string name = smscAccount(way.name);
        smscControl("reply", name, way.params);
        Program program(name);
        // Get History hands the lines out in the program's code page, which has not every
        // character: the file holds them as they came.
        const std::vector<std::string> history = program.history();
        EXPECT_EQ(linesWith(history, {", from +40700000009, "}).size(), ++replies)
            << joined(history);
        const std::vector<std::string> file = shownLines(historyFile());
        EXPECT_EQ(linesWith(file, {", from +40700000009, " + way.shown}).size(), 1u)
            << joined(file);
    }
}

// What the provider kept while no program was bound (the program closed) comes at the next
// bind: a program started again shows the receipts and the reply in Get History.
TEST_F(SmppReceipts, WhatCameWhileTheProgramWasClosedShowsWhenItStartsAgain) {
    const std::string name = smscAccount("later");
    smscControl("receipts", name, "when=next-bind");
    {
        Program program(name);
        ASSERT_EQ(program.send(firstNumber, L"see you later"), 0) << utf8(program.about());
        program.close();
    }
    smscControl("reply", name, "text=later%20then");
    Program again(name);
    const std::vector<std::string> history = again.history();
    EXPECT_EQ(linesWith(history, {"receipt", firstNumber, "\"see you later\"", "delivered"}).size(),
              1u)
        << joined(history);
    EXPECT_EQ(linesWith(history, {", from +40700000009, later then"}).size(), 1u)
        << joined(history);
}

// A provider that delivers the same receipt several times gets each answered, and the history
// shows it once.
TEST_F(SmppReceipts, AReceiptDeliveredThreeTimesShowsOnce) {
    const std::string name = smscAccount("twice");
    smscControl("receipts", name, "times=3");
    SmscLog log;
    Program program(name);
    ASSERT_EQ(program.send(firstNumber, L"once only"), 0) << utf8(program.about());
    const std::vector<std::string> history = program.history();
    EXPECT_EQ(linesWith(history, {"receipt", firstNumber, "delivered"}).size(), 1u)
        << joined(history);
    EXPECT_EQ(deliveriesTaken(log.since(), "receipt"), 3u);
}

// A receipt the library cannot read, or that names no message sent from here, still shows,
// with what it is.
TEST_F(SmppReceipts, AReceiptThatCannotBeReadOrMatchedStillShows) {
    struct Way {
        const char* name;
        const char* params;
        std::vector<std::string> words;
    };
    const Way ways[] = {
        {"junk", "carry=junk", {"receipt from " + firstNumber, "without a message id", "not read"}},
        {"cut", "carry=cut", {"receipt for " + firstNumber, "\"cut\"", "not read"}},
        {"expir",
         "state=EXPIRED",
         {"receipt for " + firstNumber, "\"expir\"", "not delivered: expired"}},
        {"rejct", "state=REJECTD", {"receipt for " + firstNumber, "\"rejct\"", "rejected"}},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const std::string name = smscAccount(way.name);
        smscControl("receipts", name, way.params);
        SmscLog log;
        Program program(name);
        ASSERT_EQ(program.send(firstNumber, widened(way.name)), 0) << utf8(program.about());
        const std::vector<std::string> history = program.history();
        EXPECT_EQ(linesWith(history, way.words).size(), 1u) << joined(history);
        EXPECT_EQ(deliveriesTaken(log.since(), "receipt"), 1u);
    }
}

// 1,000 replies in a second to a bound library: each is in the history once, and each was
// answered.
TEST_F(SmppReceipts, AFloodOfRepliesIsRecordedWhole) {
    const std::string name = smscAccount("flood");
    // Bound, and listening between transactions, when the flood comes.
    Program program(name, "10");
    ASSERT_EQ(program.send(firstNumber, L"flood me"), 0) << utf8(program.about());
    SmscLog log;
    smscControl("reply", name, "count=1000&over=1000&text=flood");
    const bool allTaken =
        telvora_test::waitFor([&] { return deliveriesTaken(log.since(), "reply") >= 1000; }, 60000);
    const auto entries = log.since();
    std::string notTaken;
    for (const SmscEntry& e : entries)
        if (e["event"] == "kept" || e["event"] == "no-answer" || e["outcome"] == "again")
            notTaken += e["event"] + e["command"] + " " + e["why"] + e["status"] + " " +
                        e["delivery"] + "\n";
    EXPECT_TRUE(allTaken) << notTaken.substr(0, 3000);
    EXPECT_EQ(deliveriesTaken(entries, "reply"), 1000u);
    const std::string file = historyFile();
    size_t missing = 0, twice = 0;
    for (int i = 1; i <= 1000; ++i) {
        const std::string line = ", from +40700000009, flood " + std::to_string(i) + "\r\n";
        const size_t at = file.find(line);
        missing += at == file.npos;
        twice += at != file.npos && file.find(line, at + 1) != file.npos;
    }
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(twice, 0u);
}

// A history that cannot be written (another program keeps its file past the wait): the
// receipt is answered ESME_RX_T_APPN, so the provider keeps it, and it shows at the next fetch
// once the file is free, once.
TEST_F(SmppReceipts, AReceiptTheHistoryCannotTakeComesAgainLater) {
    const std::string name = smscAccount("busy");
    smscControl("receipts", name, "when=next-bind");
    Program program(name);
    ASSERT_EQ(program.send(firstNumber, L"kept for later"), 0) << utf8(program.about());
    std::filesystem::path file;
    for (const auto& [path, bytes] : home_.files())
        if (path.filename().wstring().starts_with(L"history-"))
            file = path;
    ASSERT_FALSE(file.empty());
    {
        telvora_test::TurnHolder holder(file);
        ASSERT_TRUE(holder.holding());
        SmscLog log;
        program.history();
        const auto entries = log.since();
        EXPECT_EQ(deliveriesTaken(entries, "receipt"), 0u);
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                                [](const SmscEntry& e) {
                                    return e.is("in", "deliver_sm_resp") && e["status"] == "100";
                                }))
            << "no ESME_RX_T_APPN: " << [&] {
                   std::string seen;
                   for (const SmscEntry& e : entries)
                       seen += e["dir"] + e["event"] + " " + e["command"] + " " + e["status"] +
                               " " + e["why"] + "\n";
                   return seen;
               }();
        EXPECT_EQ(holder.release(), 0u);
    }
    EXPECT_EQ(linesWith(shownLines(historyFile()), {"receipt"}).size(), 0u);
    SmscLog log;
    const std::vector<std::string> history = program.history();
    EXPECT_EQ(linesWith(history, {"receipt for " + firstNumber, "\"kept for later\"", "delivered"})
                  .size(),
              1u)
        << joined(history);
    EXPECT_EQ(deliveriesTaken(log.since(), "receipt"), 1u);
}

// A receipt for a message that this history does not hold (sent from another computer on the
// same account) still shows, as what it is.
TEST_F(SmppReceipts, AReceiptForAMessageSentElsewhereShowsAsSuch) {
    const std::string name = smscAccount("else");
    smscControl("receipts", name, "when=next-bind");
    Program program(name);
    ASSERT_EQ(program.send(firstNumber, L"sent elsewhere"), 0) << utf8(program.about());
    for (const auto& [path, bytes] : home_.files())
        std::filesystem::remove(path);
    const std::vector<std::string> history = program.history();
    EXPECT_EQ(linesWith(history, {"receipt from " + firstNumber, "message id ", ": delivered",
                                  "[matches no message sent from here]"})
                  .size(),
              1u)
        << joined(history);
}

// A library that stays bound records what comes between its transactions, and About says so;
// Get History then takes that bind over instead of binding again.
TEST_F(SmppReceipts, ALibraryThatStaysBoundRecordsWhatComesBetweenTransactions) {
    const std::string name = smscAccount("stay");
    SmscLog log;
    Program program(name, "10");
    ASSERT_EQ(program.send(firstNumber, L"stay with me"), 0) << utf8(program.about());
    smscControl("reply", name, "text=between%20them");
    EXPECT_TRUE(telvora_test::waitFor([&] { return deliveriesTaken(log.since(), "reply") == 1; }));
    const std::wstring about = program.about();
    EXPECT_NE(
        about.find(L"Bound to " + widened(Smsc::get().url) + L" as " + widened(name) + L" since "),
        std::wstring::npos)
        << utf8(about);
    EXPECT_NE(about.find(L"0 receipts and 1 reply recorded."), std::wstring::npos) << utf8(about);
    const std::vector<std::string> history = program.history();
    EXPECT_EQ(linesWith(history, {", from +40700000009, between them"}).size(), 1u)
        << joined(history);
    const auto entries = log.since();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const SmscEntry& e) { return e.is("in", "bind_transceiver"); }),
              1)
        << "the fetch bound again";
}

// Two programs bound on one account at once: the SMSC gives each receipt and reply to one of
// the binds in turn, and a receipt it delivers twice may reach both. Each line is in the
// history once.
TEST_F(SmppReceipts, TwoProgramsBoundAtOnceWriteEachLineOnce) {
    const std::string name = smscAccount("two");
    Program first(name, "10"), second(name, "10");
    ASSERT_EQ(second.send(secondNumber, L"bound too"), 0) << utf8(second.about());
    smscControl("receipts", name, "times=4");
    SmscLog log;
    ASSERT_EQ(first.send(firstNumber, L"told twice"), 0) << utf8(first.about());
    smscControl("reply", name, "count=10&text=either");
    EXPECT_TRUE(telvora_test::waitFor([&] {
        const auto entries = log.since();
        return deliveriesTaken(entries, "receipt") == 4 && deliveriesTaken(entries, "reply") == 10;
    }));
    std::set<std::string> connections;
    for (const SmscEntry& e : log.since())
        if (e.is("in", "deliver_sm_resp"))
            connections.insert(e["conn"]);
    EXPECT_EQ(connections.size(), 2u) << "the SMSC did not use both binds";
    const std::vector<std::string> history = second.history();
    EXPECT_EQ(
        linesWith(history, {"receipt for " + firstNumber, "\"told twice\"", "delivered"}).size(),
        1u)
        << joined(history);
    for (int i = 1; i <= 10; ++i) {
        const std::string reply = ", from +40700000009, either " + std::to_string(i);
        EXPECT_EQ(std::count_if(history.begin(), history.end(),
                                [&](const std::string& line) { return line.ends_with(reply); }),
                  1)
            << reply << "\n"
            << joined(history);
    }
}

// A program killed while it records the receipts that its fetch's bind brought: what it had
// answered is in the history, what it had not comes again at the next bind; Get History then
// shows each receipt once.
TEST_F(SmppReceipts, AProgramKilledWhileRecordingLosesNothingAndWritesNothingTwice) {
    const std::string name = smscAccount("kill");
    smscControl("receipts", name, "when=next-bind");
    const std::vector<std::string> numbers = {"+40700000010", "+40700000011", "+40700000012",
                                              "+40700000013", "+40700000014", "+40700000015",
                                              "+40700000016", "+40700000017"};
    std::string destination;
    for (const std::string& number : numbers)
        destination += (destination.empty() ? "" : "; ") + number;
    const std::wstring threeSms = numberedText(400, L"killed");
    LibraryFolder folder(L"killed", TELVORA_DLL_PATH);
    folder.configure("[gateway]\r\nurl = " + Smsc::get().url + "\r\nsystem-id = " + name + "\r\n");
    {
        Program sender(name);
        ASSERT_EQ(sender.send(destination, threeSms), 0) << utf8(sender.about());
    }
    // The fetch in a process of its own, killed once the SMSC has begun to push the receipts.
    SmscLog log;
    HANDLE fetcher = telvora_test::start(telvora_test::besideMe(L"telvora_client.exe"),
                                         L"fetch-through \"" + folder.dll() + L"\" \"" +
                                             widened(Services::get().accountUser) + L"\" " +
                                             widened(Smsc::get().password));
    ASSERT_NE(fetcher, nullptr);
    const bool pushing = telvora_test::waitFor(
        [&] {
            const auto entries = log.since();
            return std::any_of(entries.begin(), entries.end(),
                               [](const SmscEntry& e) { return e.is("out", "deliver_sm"); });
        },
        20000);
    TerminateProcess(fetcher, 9);
    WaitForSingleObject(fetcher, 10000);
    CloseHandle(fetcher);
    ASSERT_TRUE(pushing) << "the SMSC never pushed the receipts";
    // Each receipt pushed to the killed process is either taken, or kept for the next bind once
    // its answer is overdue.
    EXPECT_TRUE(telvora_test::waitFor(
        [&] {
            std::set<std::string> pushed, settled;
            for (const SmscEntry& e : log.since()) {
                if (e.is("out", "deliver_sm"))
                    pushed.insert(e["delivery"]);
                if ((e.is("in", "deliver_sm_resp") && e["outcome"] == "done") ||
                    e["event"] == "kept")
                    settled.insert(e["delivery"]);
            }
            return std::includes(settled.begin(), settled.end(), pushed.begin(), pushed.end());
        },
        20000));

    Program again(name);
    const std::vector<std::string> history = again.history();
    for (const std::string& number : numbers) {
        EXPECT_EQ(linesWith(history, {"receipt", number, "delivered"}).size(), 3u)
            << number << "\n"
            << joined(history);
    }
}

} // namespace
