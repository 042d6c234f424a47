// smsdesk and smsdesk-compact fetching, through our library, a history as long as the library
// hands out: the window goes on answering while the history is fetched and shown.
#include "telvora/store/history_store.h"
#include "compact/compact_look.h"
#include "sender/sender_look.h"
#include "tests/driver/driver.h"
#include "tests/support/process_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

using namespace driver;

namespace {

struct Program {
    const char* name;
    const wchar_t* path;
    const wchar_t* caption; // the main window's
    const wchar_t* success; // of a fetch
    const wchar_t* error;
};

const Program programs[] = {
    {"smsdesk", SMSDESK_PATH, sender::kMainCaption, L"OK All Done!", L"Error!  :("},
    {"smsdesk-compact", COMPACT_PATH, compact::kMainCaption, L"OK All done", L"Error :("},
};

// How long the window may take to answer a message before the test calls it frozen: far
// above what a tick should take (the benchmark's target is half a second), far below what a
// history of many MiB takes (docs/benchmarks.md).
constexpr DWORD answerMs = 5000;

// The account's history file, a little over the library's cap: numbered lines, oldest first.
// Returns the newest line.
std::string writeHistory(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    std::string line;
    size_t total = 0;
    for (int i = 0; total < telvora::HistoryStore::fetchCap + 16 * 1024; ++i) {
        line = "2024-05-01 12:00:00, to +40700900002, message " + std::to_string(i) + " " +
               std::string(static_cast<size_t>(i % 151), 'x') + "  [0: Accepted for delivery]";
        out << line << "\r\n";
        total += line.size() + 2;
    }
    return line;
}

std::vector<HWND> childrenOfClass(HWND window, const wchar_t* name) {
    std::vector<HWND> found;
    for (HWND child : children(window))
        if (className(child) == name)
            found.push_back(child);
    return found;
}

void setText(HWND edit, const std::wstring& text) {
    SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                        SMTO_ABORTIFHUNG, answerMs, nullptr);
}

} // namespace

TEST(HistoryAtTheCap, TheWindowAnswersWhileItIsFetchedAndShown) {
    for (const Program& program : programs) {
        SCOPED_TRACE(program.name);
        Scratch scratch{processtest::currentTestName()};
        std::wstring exe = scratch.copy(program.path);
        scratch.copy(TELVORA_PATH, L"TELVORA.dll");
        std::string newest = writeHistory(std::filesystem::path(scratch.file(L"store")) /
                                          "history-+40700000005.txt");
        Process process(exe, scratch.path(), L"", {{L"TELVORA_HOME", scratch.file(L"store")}});
        HWND main = process.waitForWindow(
            [&](HWND w) { return IsWindowVisible(w) && captionStartsWith(w, program.caption); });
        ASSERT_TRUE(main);
        ASSERT_TRUE(process.waitForInputIdle());
        std::vector<HWND> edits = childrenOfClass(main, L"Edit"); // own, PIN, destination, text
        ASSERT_EQ(edits.size(), 4u);
        setText(edits[0], L"+40 700000005");
        setText(edits[1], L"1234");

        press(findChild(main, L"Button", L"Get History"));
        // Until the status line shows the end: every message is answered within answerMs.
        ULONGLONG end = GetTickCount64() + 60000;
        std::wstring shown;
        while (shown != program.success && shown != program.error) {
            ASSERT_LT(GetTickCount64(), end) << "the fetch did not end";
            WaitForSingleObject(process.handle(), 20); // the pace of this poll
            DWORD_PTR ignored = 0;
            ASSERT_TRUE(SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, answerMs, &ignored))
                << "the window did not answer within " << answerMs << " ms";
            shown.clear();
            for (HWND label : childrenOfClass(main, L"Static")) {
                std::wstring t = text(label);
                if (t == program.success || t == program.error)
                    shown = t;
            }
        }
        EXPECT_EQ(shown, program.success);
        // The painting after it is answered too, and the history is there, newest line first.
        ASSERT_TRUE(roundTrip(main));
        std::wstring history = text(edits[3]);
        EXPECT_LE(history.size(), telvora::HistoryStore::fetchCap);
        EXPECT_GT(history.size(), telvora::HistoryStore::fetchCap / 2);
        EXPECT_EQ(history.substr(0, newest.size() + 2),
                  std::wstring(newest.begin(), newest.end()) + L"\r\n");

        close(main);
        EXPECT_EQ(process.waitForExit(), 0u);
    }
}
