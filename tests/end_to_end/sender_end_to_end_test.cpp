// smsdesk and smsdesk-linked started in a folder of their own, sending a message the way a
// user does: type, press Send, watch the status line.
#include "sender/sender_look.h"
#include "tests/driver/driver.h"
#include "tests/support/process_test.h"
#include "tests/support/sender_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

using namespace driver;

namespace {

// Two lowercase digits for each byte, so "+40" becomes "2b3430" and the line break in a message
// cannot split the log line it is compared with.
std::string hex(const std::string& bytes) {
    std::string out;
    char two[3];
    // Unsigned, because a negative char such as 0xe9 would widen to ffffffe9, and the three-byte
    // buffer would keep only "ff".
    for (unsigned char c : bytes) {
        snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

// Sets up a fresh folder holding the program and the chosen library, then starts the program
// there. main stays null if no window appears or the program is not idle by the deadline, so each
// test asserts it before use.
struct Started {
    Scratch scratch{processtest::currentTestName()};
    std::unique_ptr<Process> process;
    std::unique_ptr<processtest::SenderWindow> main;

    Started(const wchar_t* program, const wchar_t* library, Environment environment) {
        std::wstring exe = scratch.copy(program);
        scratch.copy(library, L"TELVORA.dll");
        // Both paths lie in the scratch folder, so each run begins with no log and no stored
        // history.
        environment.emplace_back(L"FAKE_TELVORA_LOG", scratch.file(L"calls.log"));
        environment.emplace_back(L"TELVORA_HOME", scratch.file(L"store"));
        process = std::make_unique<Process>(exe, scratch.path(), L"", environment);
        HWND w = process->waitForWindow([](HWND w) {
            return IsWindowVisible(w) && captionStartsWith(w, sender::kMainCaption);
        });
        if (w && process->waitForInputIdle())
            main = std::make_unique<processtest::SenderWindow>(w);
    }
    // Ends the program, by force if need be, before scratch removes the folder: Windows does not
    // delete an executable that is still running.
    ~Started() { process.reset(); }

    std::string log() const { return processtest::readFile(scratch.file(L"calls.log")); }
};

} // namespace

TEST(SenderEndToEnd, SendsAMessageThroughTheFakeLibrary) {
    const std::pair<const char*, const wchar_t*> programs[] = {
        {"smsdesk", SMSDESK_PATH}, {"smsdesk-linked", SMSDESK_LINKED_PATH}};
    for (auto [name, program] : programs) {
        SCOPED_TRACE(name);
        // One status for each poll: 1, 2 and 3 keep the program asking, 0 ends the send with
        // success.
        Started run(program, FAKE_PATH, {{L"FAKE_TELVORA_STATUSES", L"1,2,3,0"}});
        ASSERT_TRUE(run.main);
        ASSERT_EQ(run.main->edits.size(), 4u);
        run.main->setText(run.main->edits[0], L"+40 700000001");
        run.main->setText(run.main->edits[2], L"+40 700000002");
        run.main->setText(run.main->message, L"hello\r\nthere");

        EXPECT_EQ(run.main->run(run.main->send), L"OK All Done!");
        std::string log = run.log();
        // The PIN edit, edits[1], was left alone, so 9316 comes from the program itself. The
        // comparison stops after "0|", leaving the rest of that line open.
        std::string sent = "TELVORA_Send|" + hex("+40 700000001") + "|" + hex("9316") + "|" +
                           hex("+40 700000002") + "|" + hex("hello\r\nthere") + "|0|";
        // rfind from position 0 matches only at the start, so SetProxy must be the first call
        // logged and Send the next.
        EXPECT_EQ(log.rfind("TELVORA_SetProxy|||\n" + sent, 0), 0u) << log;
        // Four status calls, one a tick, and nothing after the last.
        EXPECT_NE(log.find("TELVORA_GETSendStat\nTELVORA_GETSendStat\nTELVORA_GETSendStat\n"
                           "TELVORA_GETSendStat\n"),
                  std::string::npos);
        close(run.main->window);
        EXPECT_EQ(run.process->waitForExit(), 0u);
    }
}

TEST(SenderEndToEnd, SendsThenFindsTheMessageInTheHistoryOfOurLibrary) {
    Started run(SMSDESK_PATH, TELVORA_PATH, {});
    ASSERT_TRUE(run.main);
    run.main->setText(run.main->edits[0], L"+40 700000003");
    run.main->setText(run.main->edits[2], L"+40 700000004");
    run.main->setText(run.main->message, L"end to end, through the embedded gateway");

    EXPECT_EQ(run.main->run(run.main->send), L"OK All Done!");
    // Emptied first, or the typed text would still be there to satisfy the search below without
    // any history fetched.
    run.main->setText(run.main->message, L"");
    EXPECT_EQ(run.main->run(run.main->history), L"OK All Done!");

    std::wstring history = text(run.main->message);
    EXPECT_NE(history.find(L"end to end, through the embedded gateway"), std::wstring::npos)
        << std::string(history.begin(), history.end());
    // The number was typed with a space; the history holds it without.
    EXPECT_NE(history.find(L"+40700000004"), std::wstring::npos);
    EXPECT_EQ(history.find(L"9316"), std::wstring::npos) << "the PIN is in the history";
}

TEST(SenderEndToEnd, AFailedSendShowsTheErrorAndKeepsTheText) {
    Started run(SMSDESK_PATH, TELVORA_PATH, {});
    ASSERT_TRUE(run.main);
    run.main->setText(run.main->edits[2], L"not a number");
    run.main->setText(run.main->message, L"kept");
    EXPECT_EQ(run.main->run(run.main->send), L"Error!  :(");
    EXPECT_EQ(text(run.main->message), L"kept");
}
