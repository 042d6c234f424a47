// The history under faults of the storage: a file cut short from outside, a folder where a
// history file should be, a writer that keeps the store's turn, a history beyond the fetch cap,
// and a message that a gateway accepted while its history could not be written (at all, or
// within the transaction's time).
#include <winsock2.h>

#include "telvora/store/history_store.h"
#include "tests/telvora/accepting_gateway.h"
#include "tests/telvora/harness.h"

#include <gtest/gtest.h>
#include <atomic>
#include <regex>
#include <thread>

using namespace telvora_test;

namespace {

constexpr const char* own = "+49 170 1234567";
constexpr const char* account = "+491701234567";
constexpr const char* destination = "0151 7654321";

bool isHistoryLine(const std::string& line) {
    static const std::regex form(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d, (to|from) \+?\d+, .*$)");
    return std::regex_match(line, form);
}

class TelvoraHistoryFaults : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(library.ok()); }
    void TearDown() override {
        library.unload();
        EXPECT_TRUE(waitFor([] { return !loaded(); }));
    }
    std::vector<std::string> fetch(const char* number = own) {
        EXPECT_EQ(library.transact(number, "1234", "", "", api::RequestKind::FetchHistory), 0);
        return lines(library.history());
    }
    std::filesystem::path fileOf(const char* number) const {
        return home.path() / (std::string("history-") + number + ".txt");
    }

    ScratchHome home;
    LoadedLibrary library;
};

TEST_F(TelvoraHistoryFaults, AFileCutInALineShowsOnlyWholeLinesAndTheNextLineStandsAlone) {
    ASSERT_EQ(library.transact(own, "1234", destination, "first"), 0);
    ASSERT_EQ(library.transact(own, "1234", "+40 700 900002", "second message"), 0);
    // Cut in the middle of the last line, as a crash or an interrupted copy leaves it: the
    // fragment reads "..., to +4".
    std::string bytes = bytesOf(fileOf(account));
    size_t cut = bytes.find(", to +40700900002") + 6;
    std::filesystem::resize_file(fileOf(account), cut);

    auto history = fetch();
    ASSERT_EQ(history.size(), 1u) << "the fragment shows as a message";
    EXPECT_TRUE(history[0].ends_with(", first  [1 SMS]"));

    ASSERT_EQ(library.transact(own, "1234", destination, "third"), 0);
    history = fetch();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_TRUE(history[0].ends_with(", to 01517654321, third  [1 SMS]")) << history[0];
    EXPECT_TRUE(history[1].ends_with(", first  [1 SMS]"));
    for (auto& line : history)
        EXPECT_TRUE(isHistoryLine(line)) << line;
    // The bytes of the fragment are left alone, closed off from the new line.
    EXPECT_EQ(bytesOf(fileOf(account)).substr(0, cut + 1), bytes.substr(0, cut) + "\n");
}

TEST_F(TelvoraHistoryFaults, AFolderWhereTheDestinationsFileShouldBeFailsTheSendAndWritesNothing) {
    ASSERT_EQ(library.transact(own, "1234", destination, "first"), 0);
    auto before = home.files();
    std::filesystem::create_directory(fileOf("+442079460000"));

    EXPECT_EQ(library.transact(own, "1234", "+44 20 7946 0000", "never delivered"), -1);
    EXPECT_EQ(home.files(), before) << "a history changed by a send that failed";
    auto history = fetch();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_TRUE(history[0].ends_with(", first  [1 SMS]"));
}

TEST_F(TelvoraHistoryFaults, AWriterKeepingTheTurnPastTheBoundFailsTheSendWithNothingWritten) {
    ASSERT_EQ(library.transact(own, "1234", destination, "first"), 0);
    auto before = home.files();

    // Another process holds the destination's file: the sender's line must not go either.
    TurnHolder holder(fileOf("01517654321"));
    ASSERT_TRUE(holder.holding());

    library.setProxy("", "", "");
    library.send(own, "1234", destination, "never delivered", api::RequestKind::Send, nullptr);
    ASSERT_TRUE(waitFor([&] { return library.getSendStat() == api::Status::Working; }));
    ULONGLONG working = GetTickCount64();
    int32_t status = library.waitForEnd();
    ULONGLONG waited = GetTickCount64() - working;
    EXPECT_EQ(status, -1);
    // The bound, after the stage's own pace (under half a second), plus a margin.
    EXPECT_GE(waited, telvora::HistoryStore::writerWaitMs) << "did not wait for its turn";
    EXPECT_LE(waited, telvora::HistoryStore::writerWaitMs + 3000u);
    EXPECT_EQ(home.files(), before);

    EXPECT_EQ(holder.release(), 0u);
    EXPECT_EQ(library.transact(own, "1234", destination, "after the turn came back"), 0);
    EXPECT_EQ(fetch().size(), 2u);
}

TEST_F(TelvoraHistoryFaults, AHistoryBeyondTheCapIsFetchedAsItsNewestWholeLines) {
    // Written straight into the store: numbered lines, a little over the cap in all.
    const size_t cap = telvora::HistoryStore::fetchCap;
    std::vector<std::string> written;
    size_t total = 0;
    {
        std::filesystem::create_directories(home.path());
        std::ofstream file(fileOf(account), std::ios::binary);
        for (int i = 0; total < cap + 512 * 1024; ++i) {
            std::string line = "2024-05-01 12:00:00, to +40700900002, message " +
                               std::to_string(i) + " " + std::string(i % 89, 'x');
            file << line << "\r\n";
            total += line.size() + 2;
            written.push_back(std::move(line));
        }
    }
    std::string text;
    ASSERT_EQ(library.transact(own, "1234", "", "", api::RequestKind::FetchHistory), 0);
    text = library.history();
    EXPECT_LE(text.size(), cap);
    auto history = lines(text);
    ASSERT_GT(history.size(), 1u);
    // Newest first, consecutive, every line whole; the next older one would not have fitted.
    for (size_t i = 0; i < history.size(); ++i)
        ASSERT_EQ(history[i], written[written.size() - 1 - i]) << "line " << i;
    const std::string& left = written[written.size() - 1 - history.size()];
    EXPECT_GT(text.size() + 2 + left.size(), cap) << "left out a line that fitted";
}

// A history file damaged from outside (a disk's fault, a crash that left zeros): a NUL in the
// newest line, or a newest line longer than a fetch holds. The programs read the fetched
// history up to its first NUL; every whole line must reach them all the same.
TEST_F(TelvoraHistoryFaults, ADamagedNewestLineHidesNoOlderLineFromTheCaller) {
    using namespace std::string_literals;
    const std::string older = "2024-05-01 12:00:00, to +40700900002, older  [1 SMS]";
    const std::string overCap(telvora::HistoryStore::fetchCap + 100, 'L');
    struct Case {
        const char* what;
        std::string newest, shown;
    };
    const Case cases[] = {
        {"a NUL", "2024-05-01 12:00:01, to +40700900002, new\0er  [1 SMS]"s,
         "2024-05-01 12:00:01, to +40700900002, new er  [1 SMS]"},
        {"longer than the cap", overCap,
         overCap.substr(0, 1024) + "... [cut: a damaged line of " + std::to_string(overCap.size()) +
             " bytes]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(home.path());
        std::ofstream(fileOf(account), std::ios::binary) << older << "\r\n" << c.newest << "\r\n";
        EXPECT_EQ(fetch(), (std::vector<std::string>{c.shown, older}));
    }
}

struct OverHttp {
    AcceptingGateway gateway;
    CopiedLibrary copy{"[gateway]\r\nurl = " + gateway.url() + "\r\n"};
    std::filesystem::path dll = copy.folder / L"TELVORA.dll";
    std::filesystem::path history = copy.home.path() / "history-+491701234567.txt";
};

TEST(TelvoraAcceptedNotRecorded, ShowsInTheHistoryAfterTheNextTransactionAndAboutSaysSoMeanwhile) {
    OverHttp http;
    {
        LoadedLibrary library(http.dll.c_str());
        ASSERT_TRUE(library.ok());
        EXPECT_EQ(aboutOf(library).find(L"behind"), std::wstring::npos);

        // A folder where the account's history file should be: the store cannot take the line.
        std::filesystem::create_directories(http.history);
        EXPECT_EQ(library.transact(own, "1234", "+40 700 900002", "went, not yet recorded"), 0)
            << "the gateway accepted it: it was sent";
        EXPECT_EQ(http.gateway.accepted(), 1);
        std::wstring about = aboutOf(library);
        EXPECT_NE(about.find(L"The history is behind: 1 sent message is not recorded yet"),
                  std::wstring::npos)
            << about;

        std::filesystem::remove(http.history);
        ASSERT_EQ(library.transact(own, "1234", "", "", api::RequestKind::FetchHistory), 0);
        auto history = lines(library.history());
        ASSERT_EQ(history.size(), 1u);
        EXPECT_TRUE(history[0].ends_with(
            ", to +40700900002, went, not yet recorded  [0: Accepted for delivery]  [1 SMS]"))
            << history[0];
        EXPECT_EQ(aboutOf(library).find(L"behind"), std::wstring::npos);
    }
    EXPECT_TRUE(waitFor([&] { return GetModuleHandleW(http.dll.c_str()) == nullptr; }));
}

TEST(TelvoraAcceptedNotRecorded, IsRecordedWhenTheLibraryIsUnloaded) {
    OverHttp http;
    {
        LoadedLibrary library(http.dll.c_str());
        ASSERT_TRUE(library.ok());
        std::filesystem::create_directories(http.history);
        EXPECT_EQ(library.transact(own, "1234", "+40 700 900002", "recorded at unloading"), 0);
        std::filesystem::remove(http.history);
    }
    ASSERT_TRUE(waitFor([&] { return GetModuleHandleW(http.dll.c_str()) == nullptr; }));
    auto history = lines(bytesOf(http.history));
    ASSERT_EQ(history.size(), 2u); // the line, then the empty rest after its CR LF
    EXPECT_TRUE(history[0].find(", recorded at unloading  [0: Accepted") != std::string::npos)
        << history[0];
}

TEST(TelvoraAcceptedNotRecorded, IsRecordedWhenItsProcessEnds) {
    // Programs end without unloading the library: the line still gets its last chance.
    OverHttp http;
    std::filesystem::create_directories(http.history);
    std::wstring tag = std::to_wstring(GetCurrentProcessId());
    std::wstring sentName = L"telvora-test-sent-" + tag, goName = L"telvora-test-go-" + tag;
    HANDLE sent = CreateEventW(nullptr, TRUE, FALSE, sentName.c_str());
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, goName.c_str());
    HANDLE client = start(besideMe(L"telvora_client.exe"), L"send-and-end \"" + http.dll.wstring() +
                                                               L"\" " + sentName + L" " + goName);
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(WaitForSingleObject(sent, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(http.gateway.accepted(), 1);
    std::filesystem::remove(http.history);
    SetEvent(go);
    EXPECT_EQ(finish(client), 0u) << "the send failed";
    CloseHandle(sent);
    CloseHandle(go);
    auto history = lines(bytesOf(http.history));
    ASSERT_FALSE(history.empty());
    EXPECT_NE(history[0].find(", recorded as its process ends  [0: Accepted"), std::string::npos)
        << history[0];
}

TEST(TelvoraAcceptedNotRecorded,
     AGatewayAnsweringLateWhileTheHistoryIsHeldEndsInTheTransactionsTime) {
    // The gateway answers 28.5 s into the transaction while another program holds the history:
    // the wait for the history's turn may only take what is left of the 30 s.
    OverHttp http;
    std::filesystem::create_directories(http.copy.home.path());
    TurnHolder holder(http.history);
    ASSERT_TRUE(holder.holding());
    LoadedLibrary library(http.dll.c_str());
    ASSERT_TRUE(library.ok());

    library.setProxy("", "", "");
    ULONGLONG started = GetTickCount64();
    http.gateway.answerAt = started + 28500;
    library.send(own, "1234", "+40 700 900002", "accepted at the last moment",
                 api::RequestKind::Send, nullptr);
    ASSERT_TRUE(
        waitFor([&] { return library.getSendStat() == 0 || library.getSendStat() == -1; }, 45000));
    ULONGLONG took = GetTickCount64() - started;
    EXPECT_EQ(library.getSendStat(), 0) << "the gateway accepted it: it was sent";
    EXPECT_EQ(http.gateway.accepted(), 1);
    // The transaction's 30 s, and a margin for this poll and a busy machine.
    EXPECT_LE(took, 30000u + 1000u);
    std::wstring about = aboutOf(library);
    EXPECT_NE(about.find(L"The history is behind: 1 sent message is not recorded yet: another "
                         L"program kept the history file locked."),
              std::wstring::npos)
        << std::string(about.begin(), about.end());

    EXPECT_EQ(holder.release(), 0u);
    ASSERT_EQ(library.transact(own, "1234", "", "", api::RequestKind::FetchHistory), 0);
    auto history = lines(library.history());
    ASSERT_EQ(history.size(), 1u);
    EXPECT_TRUE(history[0].ends_with(
        ", to +40700900002, accepted at the last moment  [0: Accepted for delivery]  [1 SMS]"))
        << history[0];
}

// The programs' code page, as they hand texts to the library.
std::string ansi(const std::wstring& wide) {
    int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string text(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n,
                        nullptr, nullptr);
    return text;
}

// A gateway that answers in Latin-1 ("Accepté"): the user's text in the history stays as typed,
// and the answer reads as the gateway meant it, in the history and in About. (A line that is not
// UTF-8 would be read whole in the legacy code page, the user's text garbled with it.)
TEST(TelvoraHistoryOverHttp, AGatewaysLatin1AnswerLeavesTheUsersTextAsTyped) {
    OverHttp http;
    http.gateway.answer = "0: Accept\xE9 pour livraison\n";
    http.gateway.refused = "+40700900003";
    http.gateway.refusal = "Num\xE9ro refus\xE9";
    const std::string text = ansi(L"na\u00efve \u0153uvre \u201cquoted\u201d 5 \u20ac");
    ASSERT_EQ(text.find('?'), std::string::npos) << "the ANSI code page lacks the characters";
    LoadedLibrary library(http.dll.c_str());
    ASSERT_TRUE(library.ok());
    ASSERT_EQ(library.transact(own, "1234", "+40 700 900002", text.c_str()), 0);
    ASSERT_EQ(library.transact(own, "1234", "", "", api::RequestKind::FetchHistory), 0);
    auto history = lines(library.history());
    ASSERT_EQ(history.size(), 1u);
    EXPECT_TRUE(history[0].ends_with(", to +40700900002, " + text +
                                     ansi(L"  [0: Accept\u00e9 pour livraison]  [1 SMS]")))
        << history[0];

    EXPECT_EQ(library.transact(own, "1234", "+40 700 900003", "refused"), -1);
    std::wstring about = aboutOf(library);
    EXPECT_NE(about.find(L"the gateway answered 400: Num\u00e9ro refus\u00e9"), std::wstring::npos)
        << std::string(about.begin(), about.end());
}

// Several numbers, the second refused: each number that got the message has its line as
// before, the refused one none; the lines written before the first request (each marked as being
// sent) no longer show, for this version or an older one.
TEST(TelvoraHistoryOverHttp, TheLinesMarkedAsBeingSentGiveWayToTheOutcome) {
    OverHttp http;
    http.gateway.refused = "+40700900003";
    LoadedLibrary library(http.dll.c_str());
    ASSERT_TRUE(library.ok());
    EXPECT_EQ(
        library.transact(own, "1234", "+40 700 900002; +40 700 900003; +40 700 900004", "to three"),
        -1);
    EXPECT_EQ(http.gateway.accepted(), 2);
    ASSERT_EQ(library.transact(own, "1234", "", "", api::RequestKind::FetchHistory), 0);
    auto history = lines(library.history());
    ASSERT_EQ(history.size(), 2u);
    EXPECT_TRUE(history[0].ends_with(", to +40700900004, to three  [0: Accepted for delivery]  "
                                     "[1 SMS]"))
        << history[0];
    EXPECT_TRUE(history[1].ends_with(", to +40700900002, to three  [0: Accepted for delivery]  "
                                     "[1 SMS]"))
        << history[1];
    // In the file: the three pending lines first, each closed with a bare LF (which no reader
    // shows), then the two outcomes, each followed by a note closed the same way that names
    // the pending line it replaced.
    std::string bytes = bytesOf(http.history);
    size_t shownLines = 0, hidden = 0, notes = 0;
    for (size_t at = 0, lf; (lf = bytes.find('\n', at)) != std::string::npos; at = lf + 1) {
        std::string line = bytes.substr(at, lf - at);
        if (line.ends_with("\r"))
            ++shownLines;
        else if (line.ends_with(", to three  [sending, outcome not recorded yet] "))
            ++hidden;
        else if (std::regex_match(line, std::regex(R"(\[replaces the line \d+ bytes back\])")))
            ++notes;
        else
            ADD_FAILURE() << line;
    }
    EXPECT_EQ(shownLines, 2u);
    EXPECT_EQ(hidden, 3u);
    EXPECT_EQ(notes, 2u);
}

// A number refused while another program keeps the history file past the writer's wait: its
// line marked as being sent cannot go at once; it stays, held by the library (so it reads as
// not recorded yet, never as cut off), and goes at the next transaction. About says nothing of
// it: no sent message is missing from the history.
TEST(TelvoraHistoryOverHttp, ALineThatCannotBeWithdrawnAtOnceGoesAtTheNextTransaction) {
    OverHttp http;
    http.gateway.refused = "+40700900003";
    http.gateway.answerAt = GetTickCount64() + 60000;
    LoadedLibrary library(http.dll.c_str());
    ASSERT_TRUE(library.ok());
    library.setProxy("", "", "");
    library.send(own, "1234", "+40 700 900003", "refused", api::RequestKind::Send, nullptr);
    ASSERT_TRUE(waitFor([&] { return http.gateway.asked(); }));
    TurnHolder holder(http.history);
    ASSERT_TRUE(holder.holding());
    http.gateway.answerAt = 0;
    ASSERT_EQ(library.waitForEnd(), -1);
    EXPECT_EQ(aboutOf(library).find(L"behind"), std::wstring::npos);

    ASSERT_EQ(library.transact(own, "1234", "", "", api::RequestKind::FetchHistory), 0);
    auto history = lines(library.history());
    ASSERT_EQ(history.size(), 1u);
    EXPECT_TRUE(history[0].ends_with(", to +40700900003, refused  [sending, outcome not recorded "
                                     "yet]"))
        << history[0];

    EXPECT_EQ(holder.release(), 0u);
    ASSERT_EQ(library.transact(own, "1234", "", "", api::RequestKind::FetchHistory), 0);
    EXPECT_EQ(library.history(), "");
}

// A send cut off by its deadline while another program writes the history: the outcome still
// replaces the line marked as being sent, in the time kept for ending the transaction, rather
// than waiting for the next transaction (several programs' sends cut off at the same moment
// all write theirs at once).
TEST(TelvoraHistoryOverHttp, ASendCutOffByItsDeadlineWaitsItsTurnToRecordItsOutcome) {
    OverHttp http;
    http.gateway.answerAt = GetTickCount64() + 60000; // long after the transaction's time
    LoadedLibrary library(http.dll.c_str());
    ASSERT_TRUE(library.ok());
    library.setProxy("", "", "");
    library.send(own, "1234", "+40 700 900004", "no answer", api::RequestKind::Send, nullptr);
    ASSERT_TRUE(waitFor([&] { return http.gateway.asked(); }));
    TurnHolder holder(http.history);
    ASSERT_TRUE(holder.holding());
    // The library gives up on the gateway at its deadline and then wants the history: it gets
    // it a moment later.
    ASSERT_TRUE(waitFor([&] { return http.gateway.leftUnanswered(); }, 35000));
    EXPECT_EQ(holder.release(), 0u);
    ASSERT_EQ(library.waitForEnd(), -1);

    // In the file as this transaction left it (the next one would first write what it kept).
    std::vector<std::string> shown = http.copy.home.shownLines();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(
        shown[0].ends_with(", to +40700900004, no answer  [no answer]  [the SMS may have gone]"))
        << shown[0];
}

} // namespace
