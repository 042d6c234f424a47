// smsdesk and smsdesk-linked as a user starts them: alone in a folder, with or without a
// TELVORA.dll beside them.
#include "sender/sender_look.h"
#include "tests/driver/driver.h"
#include "tests/support/process_test.h"
#include "tests/support/sender_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

using namespace driver;

namespace {

// What the system loader reports when a program's DLL is missing.
constexpr DWORD statusDllNotFound = 0xC0000135;
// Wine's exception for a call to an entry point that the library does not export.
constexpr DWORD wineStubException = 0x80000100;

enum class Library { None, Fake, Renamed, WithoutAbout };

const wchar_t* libraryFile(Library library) {
    switch (library) {
    case Library::Fake:
        return FAKE_PATH;
    case Library::Renamed:
        return FAKE_RENAMED_PATH;
    case Library::WithoutAbout:
        return FAKE_WITHOUT_ABOUT_PATH;
    case Library::None:
        break;
    }
    return nullptr;
}

// One program started in a scratch folder of its own, with the library (if any) beside it
// and the fake's call log in the same folder.
struct Started {
    Scratch scratch{processtest::currentTestName()};
    std::unique_ptr<Process> process;

    // environment: more of the fake's script (fake_telvora.cpp).
    Started(const wchar_t* program, Library library, Environment environment = {}) {
        std::wstring exe = scratch.copy(program);
        if (library != Library::None)
            scratch.copy(libraryFile(library), L"TELVORA.dll");
        environment.emplace_back(L"FAKE_TELVORA_LOG", logPath());
        process = std::make_unique<Process>(exe, scratch.path(), L"", environment);
    }
    ~Started() { process.reset(); } // the program ends before its folder goes

    std::wstring logPath() const { return scratch.file(L"calls.log"); }
    std::string log() const { return processtest::readFile(logPath()); }

    // The first of: a message box, the main window shown. The program has one thread, so a
    // box raised while the main window is built keeps it from showing until dismissed.
    HWND firstWindow() const {
        return process->waitForWindow([](HWND w) {
            return IsWindowVisible(w) &&
                   (className(w) == L"#32770" || captionStartsWith(w, sender::kMainCaption));
        });
    }
};

bool isMessageBox(HWND w) {
    return w && className(w) == L"#32770";
}

} // namespace

TEST(Smsdesk, WithoutTheLibraryReportsItOnceBeforeTheMainWindow) {
    Started run(SMSDESK_PATH, Library::None);
    HWND first = run.firstWindow();
    ASSERT_TRUE(isMessageBox(first)) << "the main window came before the message box";

    MessageBoxContent box = readMessageBox(first);
    EXPECT_EQ(box.caption, L"Error");
    EXPECT_EQ(box.text, L"Can't load TELVORA library");
    EXPECT_EQ(box.buttons, std::vector<std::wstring>{L"OK"});
    EXPECT_STREQ(iconName(box.icon), iconName(Icon::Error));

    press(findChild(first, L"Button", L"OK"));
    ASSERT_TRUE(waitUntil([&] { return !IsWindowVisible(first); })) << "OK left the box open";
    HWND next = run.firstWindow();
    ASSERT_TRUE(next) << "no main window after the message box";
    EXPECT_FALSE(isMessageBox(next)) << "a second message box";
    ASSERT_TRUE(run.process->waitForInputIdle());
    ASSERT_TRUE(roundTrip(next));
    EXPECT_EQ(run.process->messageBox(), nullptr) << "a message box after the main window";
    EXPECT_TRUE(IsWindowVisible(next));

    close(next);
    EXPECT_EQ(run.process->waitForExit(), 0u);
}

// Each binding with a library it can bind: the main window opens without a word, start-up
// calls nothing, About reaches the library's TELVORA_About exactly once, closing ends
// with 0.
TEST(Sender, BindsTheLibraryAndCallsAboutThroughIt) {
    const struct {
        const char* what;
        const wchar_t* program;
        Library library;
    } cases[] = {
        {"smsdesk, by name", SMSDESK_PATH, Library::Fake},
        {"smsdesk-linked, by ordinal", SMSDESK_LINKED_PATH, Library::Fake},
        // Only the ordinals say which function is which.
        {"smsdesk-linked, other names at the same ordinals", SMSDESK_LINKED_PATH, Library::Renamed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Started run(c.program, c.library);
        HWND main = run.firstWindow();
        ASSERT_TRUE(main) << "no main window";
        ASSERT_FALSE(isMessageBox(main)) << readMessageBox(main).text.size() << " chars in a box";
        ASSERT_TRUE(run.process->waitForInputIdle());
        ASSERT_TRUE(roundTrip(main));
        EXPECT_EQ(run.process->messageBox(), nullptr);
        EXPECT_EQ(run.log(), "") << "start-up called the library";

        HWND about = findChild(main, L"Button", L"About");
        ASSERT_TRUE(about);
        press(about);
        ASSERT_TRUE(waitUntil([&] { return !run.log().empty(); })) << "About called nothing";
        ASSERT_TRUE(roundTrip(main)); // the click's handler has returned
        EXPECT_EQ(run.log(), "TELVORA_About\n");
        EXPECT_EQ(run.process->messageBox(), nullptr);

        close(main);
        EXPECT_EQ(run.process->waitForExit(), 0u);
    }
}

TEST(SmsdeskLinked, DoesNotStartWithoutTheLibrary) {
    Started run(SMSDESK_LINKED_PATH, Library::None);
    EXPECT_EQ(run.process->waitForExit(), statusDllNotFound);
}

// Windows' loader refuses to start a program whose library lacks one of its ordinals
// (0xC0000138). Wine's loader starts it anyway and stops it at the first call of the missing
// entry point, with Wine's stub exception as the exit code. This checks what Wine does.
TEST(SmsdeskLinked, UnderWineALibraryWithoutAboutStopsItAtTheFirstAbout) {
    Started run(SMSDESK_LINKED_PATH, Library::WithoutAbout);
    HWND main = run.firstWindow();
    ASSERT_TRUE(main) << "Wine did not start the program";
    ASSERT_FALSE(isMessageBox(main));
    ASSERT_TRUE(run.process->waitForInputIdle());
    EXPECT_TRUE(run.process->running());

    press(findChild(main, L"Button", L"About"));
    EXPECT_EQ(run.process->waitForExit(), wineStubException);
    EXPECT_EQ(run.log(), "");
}

namespace {

void setText(HWND edit, const std::wstring& text) {
    SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                        SMTO_ABORTIFHUNG, 5000, nullptr);
}

std::string hexOf(const std::string& bytes) {
    std::string hex;
    for (unsigned char c : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    return hex;
}

} // namespace

// What a Romanian user types reaches the library as typed, in UTF-8, the programs' own code
// page. Where Windows ignores that setting (before Windows 10 1903; here a build of smsdesk
// without it, on this prefix's code page 1252), the text cannot be carried: the box says so,
// and nothing reaches the library changed.
TEST(Smsdesk, ARomanianTextGoesAsTypedOrNotAtAll) {
    const std::wstring romanian = L"M\u0103 vezi? \u00ce\u021bi scriu din Bucure\u0219ti";
    const std::string utf8 = "M\xc4\x83 vezi? \xc3\x8e\xc8\x9bi scriu din Bucure\xc8\x99ti";
    const struct {
        const char* what;
        const wchar_t* program;
        bool sent;
    } cases[] = {
        {"smsdesk: UTF-8 is its code page", SMSDESK_PATH, true},
        {"a build without the setting: the system's code page", SMSDESK_SYSTEM_CODE_PAGE_PATH,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Started run(c.program, Library::Fake);
        HWND main = run.firstWindow();
        ASSERT_TRUE(main && !isMessageBox(main));
        ASSERT_TRUE(run.process->waitForInputIdle());
        HWND message = findChild(main, L"Edit", L"sms text goes here...\r\n");
        ASSERT_TRUE(message);
        setText(message, romanian);

        press(findChild(main, L"Button", L"Send"));
        if (c.sent) {
            ASSERT_TRUE(
                waitUntil([&] { return run.log().find("TELVORA_Send|") != std::string::npos; }));
            // The text's bytes, then request kind 0.
            std::string sent = hexOf(utf8);
            sent.append("|0|");
            EXPECT_NE(run.log().find(sent), std::string::npos) << run.log();
            EXPECT_EQ(run.process->messageBox(), nullptr);
        } else {
            HWND box = run.process->waitForWindow(
                [](HWND w) { return IsWindowVisible(w) && className(w) == L"#32770"; });
            ASSERT_TRUE(isMessageBox(box)) << "no box";
            std::wstring said = readMessageBox(box).text;
            EXPECT_NE(said.find(L"\"SMS Text\" holds characters that cannot be sent: \u0103 \u021b "
                                L"\u0219"),
                      std::wstring::npos);
            EXPECT_NE(said.find(L"Nothing was sent."), std::wstring::npos);
            press(findChild(box, L"Button", L"OK"));
            ASSERT_TRUE(waitUntil([&] { return !IsWindowVisible(box); }));
            ASSERT_TRUE(roundTrip(main));
            EXPECT_EQ(run.log(), "") << "the library was called";
        }
        EXPECT_EQ(text(message), romanian) << "the typed text changed";
        close(main);
        EXPECT_EQ(run.process->waitForExit(), 0u);
    }
}

// The road of the fault: Get History brings a short history with something private in it into
// "SMS Text", and Send is pressed. The program asks first, in a box with Yes and No, No the
// default; No sends nothing and leaves the text and the buttons, Yes sends the history.
TEST(Sender, AsksBeforeItMailsTheFetchedHistory) {
    const std::string history = "2026-03-02 09:12  to +40 721123456  the door code is 4711\r\n"
                                "2026-03-01 18:40  to +40 721123456  PIN for the safe is 1234";
    const std::wstring shown(history.begin(), history.end());
    const struct {
        const char* what;
        const wchar_t* program;
    } cases[] = {
        {"smsdesk", SMSDESK_PATH},
        {"smsdesk-linked", SMSDESK_LINKED_PATH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Started run(c.program, Library::Fake,
                    {{L"FAKE_TELVORA_STATUSES", L"0"},
                     {L"FAKE_TELVORA_HISTORY", std::wstring(history.begin(), history.end())}});
        HWND main = run.firstWindow();
        ASSERT_TRUE(main && !isMessageBox(main));
        ASSERT_TRUE(run.process->waitForInputIdle());
        processtest::SenderWindow window(main);
        ASSERT_TRUE(window.complete());
        ASSERT_EQ(window.run(window.history), L"OK All Done!");
        ASSERT_EQ(text(window.message), shown);
        const std::string fetched = run.log();

        for (int answer : {IDNO, IDYES}) {
            SCOPED_TRACE(answer == IDNO ? "No" : "Yes");
            press(window.send);
            HWND box = run.process->waitForWindow(
                [](HWND w) { return IsWindowVisible(w) && className(w) == L"#32770"; });
            ASSERT_TRUE(isMessageBox(box)) << "no question";
            MessageBoxContent asked = readMessageBox(box);
            EXPECT_EQ(asked.text, L"\"SMS Text\" holds your history, as Get History fetched it."
                                  L"\n\nSend it to +40 721123456 anyway?");
            EXPECT_EQ(asked.buttons.size(), 2u);
            EXPECT_STREQ(iconName(asked.icon), iconName(Icon::Warning));
            // The button drawn as the default (Wine's box answers DM_GETDEFID with IDOK).
            EXPECT_EQ(GetWindowLongW(GetDlgItem(box, IDNO), GWL_STYLE) & BS_TYPEMASK,
                      BS_DEFPUSHBUTTON);
            EXPECT_FALSE(IsWindowEnabled(main)) << "the box is not modal";

            press(GetDlgItem(box, answer));
            ASSERT_TRUE(waitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }));
            ASSERT_TRUE(roundTrip(main));
            if (answer == IDNO) {
                EXPECT_EQ(run.log(), fetched) << "No called the library";
                EXPECT_TRUE(IsWindowEnabled(window.send) && IsWindowEnabled(window.history));
            } else {
                std::string sent = "TELVORA_SetProxy|||\nTELVORA_Send|" + hexOf("+40 721123456") +
                                   "|" + hexOf("9316") + "|" + hexOf("+40 721123456") + "|" +
                                   hexOf(history) + "|0|";
                ASSERT_TRUE(waitUntil([&] { return run.log().find(sent) != std::string::npos; }))
                    << run.log();
                EXPECT_EQ(run.log().find(sent), fetched.size()) << "called before the send";
            }
            EXPECT_EQ(text(window.message), shown) << "the text changed";
        }
        close(main);
        EXPECT_EQ(run.process->waitForExit(), 0u);
    }
}
