// The pending lines of a send (telvora/store/history_pending.h): how a fetch shows one while
// its send runs, once its writer is gone (in this process, or with another process that ended),
// once its outcome replaced it or it was withdrawn, and at each step of the outcome taking its
// place; what an older reader finds of each in the file; a file changed from outside between
// the steps; and a send whose process is ended at many moments, across the whole send and
// while its outcomes are being written.
#include "tests/telvora/accepting_gateway.h"
#include "telvora/store/history_pending.h"
#include "tests/telvora/harness.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <iostream>
#include <map>
#include <optional>

using namespace telvora_test;
using telvora::HistoryStore;
using telvora::writePendingLines;

namespace {

constexpr const char* account = "+40700900001";
const std::string pendingEnd = "  [sending, outcome not recorded yet]";
const std::string endedEnd = "  [outcome not recorded]";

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
    // no reader, older ones included, shows such a line. After each outcome, a note hidden the
    // same way names the pending line it took the place of: so many bytes before the note.
    auto file = fileLines(store);
    ASSERT_EQ(file.size(), 8u);
    std::vector<size_t> at = {0}; // where each line starts
    for (const std::string& line : file)
        at.push_back(at.back() + line.size() + 1);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(afterTime(file[i]), ", to " + numbers[i] + ", to three" + pendingEnd + " ");
    EXPECT_EQ(file[3], "another program's line\r");
    EXPECT_EQ(file[4], "outcome for 2\r");
    EXPECT_EQ(file[5], "[replaces the line " + std::to_string(at[5] - at[0]) + " bytes back]");
    EXPECT_EQ(file[6], "outcome for 4\r");
    EXPECT_EQ(file[7], "[replaces the line " + std::to_string(at[7] - at[2]) + " bytes back]");
}

// An outcome takes its pending line's place in three writes (history_pending.cpp): appended
// hidden with its note, the pending line hidden, the outcome shown. Its process may end after
// any of them, or in the middle of the first: at each moment a fetch shows one line for the
// number, the outcome once it went in whole, and an older reader (which shows the lines that
// end in CR LF) never shows two.
TEST(TelvoraPendingLine, EachStepOfAnOutcomeTakingItsPlaceShowsOneLine) {
    ScratchHome home;
    HistoryStore store(home.path().wstring());
    const std::filesystem::path path(store.fileOf(account));
    ASSERT_TRUE(store.append(account, "older"));
    std::string pendingLine, settled;
    {
        const std::vector<std::string> number = {"+40700900002"};
        auto pending = writePendingLines(store, account, number, "hello");
        pendingLine = bytesOf(path).substr(7); // after "older\r\n"
        ASSERT_TRUE(pending[0].settle("outcome"));
        settled = bytesOf(path);
    }
    pendingLine.resize(pendingLine.size() - 2); // without its CR LF
    const size_t pendingCr = 7 + pendingLine.size(), outcomeCr = pendingCr + 2 + 7;
    ASSERT_EQ(settled.substr(outcomeCr - 7, 9), "outcome\r\n");
    const std::string endedLine =
        pendingLine.substr(0, pendingLine.size() - pendingEnd.size()) + endedEnd;
    // The file with the pending line's and the outcome's ends as given, its first length bytes.
    auto state = [&](char pendingEnds, char outcomeEnds, size_t length) {
        std::string bytes = settled;
        bytes[pendingCr] = pendingEnds;
        bytes[outcomeCr] = outcomeEnds;
        return bytes.substr(0, length);
    };
    struct Step {
        const char* what;
        std::string bytes;
        std::vector<std::string> fetched, older;
    };
    const size_t noteEnd = settled.size();
    const Step steps[] = {
        {"the outcome cut short (the next writer closes it)",
         state('\r', ' ', outcomeCr - 3) + "\n",
         {endedLine, "older"},
         {"older", pendingLine}},
        {"its note cut short (the next writer closes it)",
         state('\r', ' ', noteEnd - 4) + "\n",
         {endedLine, "older"},
         {"older", pendingLine}},
        {"the outcome and its note appended",
         state('\r', ' ', noteEnd),
         {"outcome", "older"},
         {"older", pendingLine}},
        {"the pending line hidden", state(' ', ' ', noteEnd), {"outcome", "older"}, {"older"}},
        {"the outcome shown", settled, {"outcome", "older"}, {"older", "outcome"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << step.bytes;
        EXPECT_EQ(fetched(store), step.fetched);
        std::vector<std::string> older;
        for (const std::string& line : fileLines(store))
            if (line.ends_with('\r'))
                older.push_back(line.substr(0, line.size() - 1));
        EXPECT_EQ(older, step.older);
    }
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

// A send to the most numbers one message goes to, from another process (telvora_client)
// through a gateway of the test's own, that is ended (TerminateProcess, as Task Manager or
// kill -9 end it) at a chosen moment: so many microseconds after the process's start, or after
// the gateway's last answer, when the numbers' outcomes take the place of their marked lines.
// One run each.
class KilledSend {
  public:
    enum class From { Start, LastAnswer };
    static constexpr int numbers = 16;

    KilledSend() { gateway_.keepsConnections = true; }

    static std::string number(int i) {
        return "+407000000" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    }

    // Sends, and ends the process at the moment (none: lets the send end). True once the process
    // has ended and no line reads as still being sent (the system has released its locks).
    bool run(std::optional<From> from, LONGLONG after = 0) {
        std::wstring to;
        for (int i = 0; i < numbers; ++i) {
            const std::string each = number(i);
            to += (i > 0 ? L"; " : L"") + std::wstring(each.begin(), each.end());
        }
        HANDLE client = start(besideMe(L"telvora_client.exe"),
                              L"send-through \"" + (copy_.folder / L"TELVORA.dll").wstring() +
                                  L"\" \"" + to + L"\" killed");
        if (!client)
            return false;
        const LONGLONG started = microseconds();
        if (from == From::Start) {
            endAt(client, started + after);
        } else {
            const LONGLONG answered = lastAnswer(started);
            toLastAnswer = answered - started;
            if (from)
                endAt(client, answered + after);
        }
        const bool ended = WaitForSingleObject(client, 30000) == WAIT_OBJECT_0;
        took = microseconds() - started;
        CloseHandle(client);
        return ended && waitFor([&] {
                   for (const std::string& line : fetched())
                       if (line.ends_with(pendingEnd))
                           return false;
                   return true;
               });
    }

    std::vector<std::string> fetched() const {
        std::string history;
        EXPECT_TRUE(HistoryStore(copy_.home.path().wstring()).read(account, history));
        return lines(history);
    }
    std::vector<std::string> olderReaderShows() const { return copy_.home.shownLines(); }
    bool gatewayAsked() const { return gateway_.asked(); }

    // Of the last run, in microseconds: from the start to the gateway's last answer, and to
    // the process's end.
    LONGLONG toLastAnswer = 0, took = 0;

  private:
    static LONGLONG microseconds() {
        static const LONGLONG frequency = [] {
            LARGE_INTEGER f;
            QueryPerformanceFrequency(&f);
            return f.QuadPart;
        }();
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return now.QuadPart / frequency * 1'000'000 +
               now.QuadPart % frequency * 1'000'000 / frequency;
    }

    // When the gateway answered the last number (30 s at most). Watched without a system call
    // in the loop: this process's calls into the system would slow down those of the sender.
    LONGLONG lastAnswer(LONGLONG started) const {
        for (LONGLONG now = started; now - started < 30'000'000; now = microseconds())
            if (gateway_.accepted() == numbers)
                return now;
        return microseconds();
    }

    static void endAt(HANDLE client, LONGLONG moment) {
        while (microseconds() < moment) {
        }
        TerminateProcess(client, 9); // refused when the send had ended: nothing to do
    }

    AcceptingGateway gateway_;
    CopiedLibrary copy_{"[gateway]\r\nurl = " + gateway_.url() + "\r\n"};
};

// The lines of each number ("..., to <number>, killed<ending>"): their endings.
std::map<std::string, std::vector<std::string>> byNumber(const std::vector<std::string>& shown) {
    std::map<std::string, std::vector<std::string>> endings;
    for (const std::string& line : shown) {
        const std::string rest = afterTime(line);
        const size_t text = rest.find(", killed");
        if (!rest.starts_with(", to ") || text == std::string::npos) {
            ADD_FAILURE() << "a line of no number: " << line;
            continue;
        }
        endings[rest.substr(5, text - 5)].push_back(rest.substr(text + 8));
    }
    return endings;
}

// What a send ended left, for the tally: how many numbers show their outcome, and whether one
// shows twice.
struct Left {
    int outcomes = 0;
    bool doubled = false;
};

// Each number shows exactly one line, its outcome or that its outcome was not recorded; or, the
// process ended before the send began, none shows. An older reader shows no number twice, and
// an outcome it shows is shown by a fetch too.
Left expectOneLineEach(const KilledSend& send) {
    const std::string outcome = "  [0: Accepted for delivery]  [1 SMS]";
    const auto fetched = byNumber(send.fetched());
    auto older = byNumber(send.olderReaderShows());
    Left left;
    if (fetched.empty()) {
        EXPECT_FALSE(send.gatewayAsked()) << "a request went, and no number shows";
        EXPECT_TRUE(older.empty());
        return left;
    }
    for (int i = 0; i < KilledSend::numbers; ++i) {
        const std::string number = KilledSend::number(i);
        auto shown = fetched.find(number);
        const std::vector<std::string> endings =
            shown != fetched.end() ? shown->second : std::vector<std::string>{};
        left.outcomes += std::find(endings.begin(), endings.end(), outcome) != endings.end();
        if (endings.size() != 1) {
            left.doubled = left.doubled || endings.size() > 1;
            std::string all;
            for (const std::string& ending : endings)
                all += "\n  " + ending;
            ADD_FAILURE() << number << " shows " << endings.size() << " lines:" << all;
            continue;
        }
        EXPECT_TRUE(endings[0] == outcome || endings[0] == endedEnd) << number << endings[0];
        const std::vector<std::string>& old = older[number];
        EXPECT_LE(old.size(), 1u) << "an older reader shows " << number << " twice";
        const bool olderShowsOutcome = std::find(old.begin(), old.end(), outcome) != old.end();
        EXPECT_TRUE(!olderShowsOutcome || endings[0] == outcome)
            << "an older reader shows the outcome of " << number << ", a fetch " << endings[0];
    }
    return left;
}

// Of sends ended at moments after the last answer, in order, and how many outcomes each left:
// the last moment that left none, and the first after it that left all (or the last moment).
std::pair<LONGLONG, LONGLONG>
whenOutcomesAreWritten(const std::vector<std::pair<LONGLONG, int>>& outcomesAt) {
    LONGLONG noneYet = 0;
    for (const auto& [after, outcomes] : outcomesAt)
        if (outcomes == 0)
            noneYet = after;
    for (const auto& [after, outcomes] : outcomesAt)
        if (after > noneYet && outcomes == KilledSend::numbers)
            return {noneYet, after};
    return {noneYet, outcomesAt.back().first};
}

// The process of a send ends at moments across the whole send, and after the gateway's last
// answer: first across all that follows it, which finds when the outcomes are written (from
// the last moment that left none to the first that left all), then closely across that. Whenever
// it ends, each number of the send shows exactly one line, its outcome once that was written.
// The moments follow the times of a send that ran to its end (the i686 build is several times
// slower), and the process ends a moment after it is told to.
TEST(TelvoraPendingLine, ASendEndedAtAnyMomentLeavesOneLineForEachNumber) {
    KilledSend whole;
    ASSERT_TRUE(whole.run(std::nullopt));
    {
        SCOPED_TRACE("a send that ran to its end");
        const auto fetched = byNumber(whole.fetched());
        ASSERT_EQ(fetched.size(), size_t{KilledSend::numbers});
        for (const auto& [number, endings] : fetched)
            EXPECT_EQ(endings, std::vector<std::string>{"  [0: Accepted for delivery]  [1 SMS]"})
                << number;
    }
    using From = KilledSend::From;
    int ended = 0, doubled = 0, midway = 0;
    auto endOne = [&](From from, LONGLONG after) {
        SCOPED_TRACE("ended " + std::to_string(after) + " us after the " +
                     (from == From::Start ? "start" : "last answer"));
        KilledSend send;
        EXPECT_TRUE(send.run(from, after)) << "the process did not end";
        const Left left = expectOneLineEach(send);
        ++ended;
        doubled += left.doubled;
        midway += left.doubled || (left.outcomes > 0 && left.outcomes < KilledSend::numbers);
        return left;
    };
    for (int i = 0; i < 12; ++i)
        endOne(From::Start, whole.took * i / 12);
    const LONGLONG afterAnswer = whole.took - whole.toLastAnswer;
    std::vector<std::pair<LONGLONG, int>> outcomesAt;
    for (int i = 0; i <= 20; ++i) {
        const LONGLONG after = afterAnswer * i / 20;
        outcomesAt.emplace_back(after, endOne(From::LastAnswer, after).outcomes);
    }
    const auto [noneYet, allDone] = whenOutcomesAreWritten(outcomesAt);
    for (int i = 0; i <= 48; ++i)
        endOne(From::LastAnswer, noneYet + (allDone - noneYet) * i / 48);

    EXPECT_EQ(doubled, 0) << doubled << " of " << ended << " sends ended showed a number twice";
    std::cout << ended << " sends ended (a whole send took " << whole.took << " us, " << afterAnswer
              << " of them after the last answer; the outcomes written from " << noneYet << " to "
              << allDone << " us after it); " << midway
              << " while the outcomes were being written, " << doubled
              << " showed a number twice\n";
}

} // namespace
