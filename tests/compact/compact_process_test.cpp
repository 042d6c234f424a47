// smsdesk-compact as a user starts it: alone in a folder, with the fake library, a library
// without About, a TELVORA.dll that is no library, or none at all.
#include "compact/compact_look.h"
#include "compact/error_box.h"
#include "tests/driver/driver.h"
#include "tests/support/process_test.h"
#include "win/system_message.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

using namespace driver;

namespace {

enum class Library { None, Fake, WithoutAbout, NotALibrary };

// The program started in a scratch folder of its own, with the library (if any) beside it
// and the fake's call log in the same folder.
struct Started {
    Scratch scratch{processtest::currentTestName()};
    std::unique_ptr<Process> process;

    explicit Started(Library library, Environment environment = {}) {
        std::wstring exe = scratch.copy(COMPACT_PATH);
        if (library == Library::Fake)
            scratch.copy(FAKE_PATH, L"TELVORA.dll");
        if (library == Library::WithoutAbout)
            scratch.copy(FAKE_WITHOUT_ABOUT_PATH, L"TELVORA.dll");
        if (library == Library::NotALibrary)
            std::ofstream(std::filesystem::path(scratch.file(L"TELVORA.dll"))) << "not a library";
        environment.emplace_back(L"FAKE_TELVORA_LOG", logPath());
        process = std::make_unique<Process>(exe, scratch.path(), L"", environment);
    }
    ~Started() { process.reset(); } // the program ends before its folder goes

    std::wstring logPath() const { return scratch.file(L"calls.log"); }
    std::string log() const { return processtest::readFile(logPath()); }

    HWND mainWindow() const {
        return process->waitForWindow([](HWND w) {
            return IsWindowVisible(w) && captionStartsWith(w, compact::kMainCaption);
        });
    }
    HWND proxyWindow(bool visible) const {
        return process->waitForWindow([visible](HWND w) {
            return (IsWindowVisible(w) != FALSE) == visible && text(w) == L"Proxy Settings";
        });
    }
};

std::string hex(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

} // namespace

// Without the library the program starts as usual and the proxy window works; the library is
// first needed by About.
TEST(CompactProcess, WithoutTheLibraryTheWindowsWorkUntilTheLibraryIsNeeded) {
    Started run(Library::None);
    HWND main = run.mainWindow();
    ASSERT_TRUE(main);
    ASSERT_TRUE(run.process->waitForInputIdle());
    ASSERT_TRUE(roundTrip(main));
    EXPECT_EQ(run.process->messageBox(), nullptr);
    EXPECT_TRUE(findChild(main, L"Edit", L"+40 712345678"));
    EXPECT_TRUE(
        findChild(main, L"Edit", L"Eu sunt un SMS trimis cu TELVORA  :)  ma \r\nvezi ?\r\n"));

    press(findChild(main, L"Button", L"Proxy Settings"));
    HWND proxy = run.proxyWindow(true);
    ASSERT_TRUE(proxy);
    EXPECT_FALSE(IsWindowEnabled(main));
    press(findChild(proxy, L"Button", L"Ok"));
    ASSERT_TRUE(waitUntil([&] { return !IsWindowVisible(proxy); }));
    ASSERT_TRUE(roundTrip(main));
    EXPECT_TRUE(IsWindow(proxy)) << "Ok hides the proxy window";
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_TRUE(run.process->running());
    EXPECT_EQ(run.process->messageBox(), nullptr);

    // Closing the main window with the proxy window loaded and hidden ends the program.
    close(main);
    EXPECT_EQ(run.process->waitForExit(), 0u);
}

// A binding error shows the error box at the call that needs the library; OK ends the program.
TEST(CompactProcess, ABindingErrorShowsTheErrorBoxAndEndsTheProgram) {
    const std::wstring missing = L"TELVORA.dll: " + win::systemMessage(ERROR_MOD_NOT_FOUND);
    const struct {
        const char* what;
        Library library;
        const wchar_t* button;
        std::wstring message;
    } cases[] = {
        {"no library, About", Library::None, L"About", missing},
        {"no library, the first Send", Library::None, L"Send", missing},
        {"no library, the first Get History", Library::None, L"Get History", missing},
        {"a library without TELVORA_About", Library::WithoutAbout, L"About",
         L"TELVORA_About in TELVORA.dll: " + win::systemMessage(ERROR_PROC_NOT_FOUND)},
        {"a TELVORA.dll that is no library", Library::NotALibrary, L"About",
         win::systemMessage(ERROR_BAD_EXE_FORMAT)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Started run(c.library);
        HWND main = run.mainWindow();
        ASSERT_TRUE(main);
        ASSERT_TRUE(run.process->waitForInputIdle());
        HWND send = findChild(main, L"Button", L"Send");
        HWND history = findChild(main, L"Button", L"Get History");

        press(findChild(main, L"Button", c.button));
        HWND box = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (box = run.process->messageBox()) != nullptr; }));
        MessageBoxContent content = readMessageBox(box);
        EXPECT_EQ(content.caption, L"smsdesk-compact");
        EXPECT_EQ(content.text, c.message);
        EXPECT_EQ(content.buttons, std::vector<std::wstring>{L"OK"});
        EXPECT_STREQ(iconName(content.icon), iconName(Icon::Error));
        bool transaction = std::wstring(c.button) != L"About";
        // Send and Get History reach the library after both buttons are disabled.
        EXPECT_EQ(IsWindowEnabled(send) == FALSE, transaction);
        EXPECT_EQ(IsWindowEnabled(history) == FALSE, transaction);
        EXPECT_TRUE(run.process->running());

        press(findChild(box, L"Button", L"OK"));
        EXPECT_EQ(run.process->waitForExit(), compact::kErrorBoxExitCode);
        EXPECT_EQ(run.log(), "");
    }
    // What the not-a-library box says names no file.
    EXPECT_EQ(win::systemMessage(ERROR_BAD_EXE_FORMAT).find(L"TELVORA"), std::wstring::npos);
}

TEST(CompactProcess, SendsAMessageEndToEndWithTheLibrary) {
    Started run(Library::Fake, {{L"FAKE_TELVORA_STATUSES", L"1,3,0"}});
    HWND main = run.mainWindow();
    ASSERT_TRUE(main);
    ASSERT_TRUE(run.process->waitForInputIdle());
    EXPECT_EQ(run.log(), "") << "start-up called the library";
    HWND progressBar = nullptr;
    for (HWND child : children(main))
        if (className(child) == L"msctls_progress32")
            progressBar = child;
    ASSERT_TRUE(progressBar);

    press(findChild(main, L"Button", L"Send"));
    ASSERT_TRUE(waitUntil([&] { return findChild(main, L"Static", L"OK All done.") != nullptr; }))
        << "no success text";
    EXPECT_TRUE(IsWindowEnabled(findChild(main, L"Button", L"Send")));
    std::string send = "TELVORA_Send|" + hex("+40 712345678") + "|" + hex("kolopina") + "|" +
                       hex("+40 712345678") + "|" +
                       hex("Eu sunt un SMS trimis cu TELVORA  :)  ma \r\nvezi ?\r\n") + "|0|" +
                       std::to_string(reinterpret_cast<intptr_t>(progressBar));
    EXPECT_EQ(run.log(), "TELVORA_SetProxy|||\n" + send +
                             "\nTELVORA_GETSendStat\nTELVORA_GETSendStat\nTELVORA_GETSendStat\n");
    EXPECT_EQ(run.process->messageBox(), nullptr);

    close(main);
    EXPECT_EQ(run.process->waitForExit(), 0u);
    EXPECT_EQ(run.log().find("TELVORA_About"), std::string::npos);
}

// The road of the fault: Get History brings a short history with something private in it into
// "SMS text", and Send is pressed. The program asks first, in its box with Yes and No, No the
// default; No sends nothing and leaves the text and the buttons, Yes sends the history.
TEST(CompactProcess, AsksBeforeItMailsTheFetchedHistory) {
    const std::string history = "2026-03-02 09:12  to +40 712345678  the door code is 4711\r\n"
                                "2026-03-01 18:40  to +40 712345678  PIN for the safe is 1234";
    const std::wstring shown(history.begin(), history.end());
    Started run(Library::Fake,
                {{L"FAKE_TELVORA_STATUSES", L"0"}, {L"FAKE_TELVORA_HISTORY", shown}});
    HWND main = run.mainWindow();
    ASSERT_TRUE(main);
    ASSERT_TRUE(run.process->waitForInputIdle());
    HWND send = findChild(main, L"Button", L"Send");
    HWND getHistory = findChild(main, L"Button", L"Get History");
    HWND message = nullptr;
    for (HWND child : children(main))
        if (className(child) == L"Edit" && (GetWindowLongPtrW(child, GWL_STYLE) & ES_MULTILINE))
            message = child;
    ASSERT_TRUE(send && getHistory && message);

    press(getHistory);
    ASSERT_TRUE(waitUntil([&] {
        return text(message) == shown && IsWindowEnabled(send) &&
               findChild(main, L"Static", L"OK All done") != nullptr;
    }));
    const std::string fetched = run.log();

    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDNO ? "No" : "Yes");
        press(send);
        HWND box = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (box = run.process->messageBox()) != nullptr; }))
            << "no question";
        MessageBoxContent asked = readMessageBox(box);
        EXPECT_EQ(asked.caption, L"smsdesk-compact");
        EXPECT_EQ(asked.text, L"\"SMS text\" holds your history, as Get History fetched it."
                              L"\n\nSend it to +40 712345678 anyway?");
        EXPECT_EQ(asked.buttons.size(), 2u);
        EXPECT_STREQ(iconName(asked.icon), iconName(Icon::Warning));
        // The button drawn as the default (Wine's box answers DM_GETDEFID with IDOK).
        EXPECT_EQ(GetWindowLongW(GetDlgItem(box, IDNO), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
        EXPECT_FALSE(IsWindowEnabled(main)) << "the box is not modal";

        press(GetDlgItem(box, answer));
        ASSERT_TRUE(waitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }));
        ASSERT_TRUE(roundTrip(main));
        EXPECT_TRUE(run.process->running());
        if (answer == IDNO) {
            EXPECT_EQ(run.log(), fetched) << "No called the library";
            EXPECT_TRUE(IsWindowEnabled(send) && IsWindowEnabled(getHistory));
        } else {
            std::string sent = "TELVORA_SetProxy|||\nTELVORA_Send|" + hex("+40 712345678") + "|" +
                               hex("kolopina") + "|" + hex("+40 712345678") + "|" + hex(history) +
                               "|0|";
            ASSERT_TRUE(waitUntil([&] { return run.log().find(sent) != std::string::npos; }))
                << run.log();
            EXPECT_EQ(run.log().find(sent), fetched.size()) << "called before the send";
        }
        EXPECT_EQ(text(message), shown) << "the text changed";
    }
    close(main);
    EXPECT_EQ(run.process->waitForExit(), 0u);
}
