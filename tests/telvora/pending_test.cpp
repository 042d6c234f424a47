// The pending lines of a send (telvora/store/history_pending.h): how a fetch shows one while
// its send runs, once its writer is gone (in this process, or with another process that ended),
// once its outcome replaced it or it was withdrawn; what an older reader finds of each in the
// file; and a file changed from outside between the steps.
#include "telvora/store/history_pending.h"
#include "tests/telvora/harness.h"

#include <gtest/gtest.h>

using namespace telvora_test;
using telvora::HistoryStore;
using telvora::writePendingLines;

namespace {

constexpr const char* account = "+40700900001";
const std::string pendingEnd = "  [sending, outcome not recorded yet]";
const std::string endedEnd = "  [outcome not recorded]";

std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A line after its time ("2024-05-01 12:34:56", 19 characters).
std::string afterTime(const std::string& line) {
    return line.size() > 19 ? line.substr(19) : "(no time) " + line;
}

std::vector<std::string> fetched(const HistoryStore& store) {
    std::string history;
    EXPECT_TRUE(store.read(account, history));
    return lines(history);
}

// The file's lines as a reader splits them at LF, each with what ends it (CR, or a blank for a
// line hidden in place): older versions show exactly those that end in CR.
std::vector<std::string> fileLines(const HistoryStore& store) {
    std::string bytes = bytesOf(std::filesystem::path(store.fileOf(account)));
    std::vector<std::string> all;
    for (size_t at = 0; at < bytes.size();) {
        size_t lf = bytes.find('\n', at);
        if (lf == std::string::npos)
            break;
        all.push_back(bytes.substr(at, lf - at));
        at = lf + 1;
    }
    return all;
}

TEST(TelvoraPendingLine, ShowsAsWrittenWhileHeldAndAsCutOffOnceItsWriterIsGone) {
    ScratchHome home;
    HistoryStore store(home.path().wstring());
    ASSERT_TRUE(store.append(account, "older"));
    {
        const std::vector<std::string> number = {"+40700900002"};
        auto pending = writePendingLines(store, account, number, "hello");
        ASSERT_EQ(pending.size(), 1u);
        ASSERT_TRUE(pending[0]);
        auto shown = fetched(store);
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(afterTime(shown[0]), ", to +40700900002, hello" + pendingEnd);
        EXPECT_EQ(shown[1], "older");
        // What an older version finds: a whole line that says what it is.
        auto file = fileLines(store);
        ASSERT_EQ(file.size(), 2u);
        EXPECT_EQ(afterTime(file[1]), ", to +40700900002, hello" + pendingEnd + "\r");
    }
    // Gone without an outcome, as when its process ends (another process: below).
    auto shown = fetched(store);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(afterTime(shown[0]), ", to +40700900002, hello" + endedEnd);
    EXPECT_EQ(shown[1], "older");
}

TEST(TelvoraPendingLine, TheOutcomeReplacesItAndANumberThatGotNothingLosesIt) {
    ScratchHome home;
    HistoryStore store(home.path().wstring());
    const std::vector<std::string> numbers = {"+40700900002", "+40700900003", "+40700900004"};
    auto pending = writePendingLines(store, account, numbers, "to three");
    ASSERT_EQ(pending.size(), 3u);
    ASSERT_TRUE(store.append(account, "another program's line")); // meanwhile

    DWORD error = ERROR_GEN_FAILURE;
    EXPECT_TRUE(pending[0].settle("outcome for 2", &error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_SUCCESS));
    pending[1].withdraw();
    EXPECT_FALSE(pending[0]) << "a settled line still held";
    EXPECT_FALSE(pending[1]) << "a withdrawn line still held";
    // The third number's send still runs.
    auto shown = fetched(store);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], "outcome for 2");
    EXPECT_EQ(shown[1], "another program's line");
    EXPECT_EQ(afterTime(shown[2]), ", to +40700900004, to three" + pendingEnd);

    EXPECT_TRUE(pending[2].settle("outcome for 4"));
    EXPECT_EQ(fetched(store), (std::vector<std::string>{"outcome for 4", "outcome for 2",
                                                        "another program's line"}));
    // In the file, each pending line is still there, ended by a bare LF (its CR made a blank):
    // no reader, older ones included, shows such a line.
    auto file = fileLines(store);
    ASSERT_EQ(file.size(), 6u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(afterTime(file[i]), ", to " + numbers[i] + ", to three" + pendingEnd + " ");
    EXPECT_EQ(file[3], "another program's line\r");
    EXPECT_EQ(file[4], "outcome for 2\r");
    EXPECT_EQ(file[5], "outcome for 4\r");
}

// A history file replaced from outside while a send ran (restored from a copy, cut back): the
// bytes where the pending line was are someone else's now, and stay as they are. The outcome
// still goes in.
TEST(TelvoraPendingLine, AFileChangedFromOutsideMeanwhileIsNotOverwritten) {
    ScratchHome home;
    HistoryStore store(home.path().wstring());
    ASSERT_TRUE(store.append(account, "first"));
    const std::vector<std::string> numbers = {"+40700900002", "+40700900003"};
    auto pending = writePendingLines(store, account, numbers, "text");
    ASSERT_TRUE(pending[0] && pending[1]);
    const std::string restored = "first\r\n" + std::string(200, 'r') + "\r\n";
    std::ofstream(std::filesystem::path(store.fileOf(account)), std::ios::binary) << restored;

    pending[1].withdraw();
    EXPECT_EQ(bytesOf(std::filesystem::path(store.fileOf(account))), restored);
    EXPECT_TRUE(pending[0].settle("outcome"));
    EXPECT_EQ(bytesOf(std::filesystem::path(store.fileOf(account))), restored + "outcome\r\n");
}

// A process that ends during a send (telvora_client, stopped as Task Manager or kill -9 stop
// it): the system releases its locks, and the line reads as cut off. While it runs, another
// process sees the line as being sent.
TEST(TelvoraPendingLine, ALineOfAProcessThatEndedDuringTheSendReadsAsCutOff) {
    ScratchHome home;
    HistoryStore store(home.path().wstring());
    std::wstring heldName = L"telvora-test-pending-" + std::to_wstring(GetCurrentProcessId());
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, heldName.c_str());
    HANDLE client = start(besideMe(L"telvora_client.exe"),
                          L"hold-pending \"" + home.path().wstring() + L"\" " + heldName);
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(WaitForSingleObject(held, 15000), WAIT_OBJECT_0);
    CloseHandle(held);

    auto shown = fetched(store);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(afterTime(shown[0]), ", to +40700900002, held by another process" + pendingEnd);

    ASSERT_TRUE(TerminateProcess(client, 9));
    ASSERT_EQ(WaitForSingleObject(client, 15000), WAIT_OBJECT_0);
    CloseHandle(client);
    // The system releases the locks of an ended process as it closes its handles.
    EXPECT_TRUE(waitFor([&] {
        auto now = fetched(store);
        return now.size() == 1 && afterTime(now[0]) == ", to +40700900002, held by another "
                                                       "process" +
                                                           endedEnd;
    })) << fetched(store)[0];
}

} // namespace
