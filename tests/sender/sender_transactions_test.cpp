// Send and Get History: what crosses to the library, and what the 100 ms polls show.
#include "tests/sender/sender_fixture.h"
#include "tests/support/ansi_boundary.h"
#include "tests/support/history_question.h"
#include "tests/support/locked_commands.h"
#include "tests/support/message_box.h"
#include "tests/support/refuse_windows.h"

#include <cstring>

using uitest::callNames;
using uitest::calls;
using uitest::countCalls;

namespace {

struct Command {
    const char* name;
    ui::TButton* (*button)();
    int32_t requestKind;
    const wchar_t* workingText;
};
const Command kSend{"Send", [] { return Form1->cmdSend; }, 0, L"Sending SMS....."};
const Command kHistory{"Get History", [] { return Form1->ButtHistory; }, 1,
                       L"Checking history....."};

struct Tick {
    int32_t status;
    const wchar_t* shows; // nullptr: the status line stays as it was
    bool buttonsBack;
};

struct Script {
    const char* name;
    std::vector<Tick> ticks;
};

const std::vector<Script> kScripts = {
    {"all stages, then done",
     {{1, L"Connecting...", false},
      {2, L"Loging you in.....", false},
      {3, nullptr, false},
      {0, L"OK All Done!", true}}},
    {"working, then failed", {{3, nullptr, false}, {-1, L"Error!  :(", true}}},
    {"unknown statuses change nothing",
     {{1, L"Connecting...", false},
      {7, L"Connecting...", false},
      {-2, L"Connecting...", false},
      {2, L"Loging you in.....", false},
      {0, L"OK All Done!", true}}},
    {"over before the first tick", {{0, L"OK All Done!", true}}},
};

bool buttonsEnabled() {
    return Form1->cmdSend->enabled() && Form1->ButtHistory->enabled();
}
bool buttonsDisabled() {
    return !Form1->cmdSend->enabled() && !Form1->ButtHistory->enabled();
}

// A command refused before the library: one box in the program's style that says why and
// that nothing was sent; no library call; the buttons usable and no poll running.
void expectRefusedWithABox(const std::vector<uitest::SeenBox>& boxes, const std::wstring& why) {
    ASSERT_EQ(boxes.size(), 1u) << "no box";
    EXPECT_NE(boxes[0].text.find(why), std::wstring::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find(L"Nothing was sent."), std::wstring::npos);
    EXPECT_EQ(boxes[0].caption, ui::TApplication::instance().title);
    EXPECT_EQ(Fake_CallCount(), 0) << "the library was called";
    EXPECT_TRUE(buttonsEnabled());
    EXPECT_FALSE(Form1->Timer1->enabled() || Form1->Timer2->enabled());
}

void scriptStatuses(const std::vector<int32_t>& statuses) {
    Fake_ScriptStatuses(statuses.data(), static_cast<int>(statuses.size()));
}

// Starts a command and waits until its poll has made `ticks` status calls.
bool waitForTicks(int ticks) {
    return uitest::waitFor([&] { return countCalls("TELVORA_GETSendStat") >= ticks; });
}

} // namespace

TEST_F(SenderTest, PollsShowEveryStageAndGiveTheButtonsBackOnlyAtTheEnd) {
    for (const Command& command : {kSend, kHistory}) {
        for (const Script& script : kScripts) {
            SCOPED_TRACE(std::string(command.name) + ": " + script.name);
            Fake_Reset();
            Form1->lblStatus->setCaption(L"before");
            std::vector<int32_t> statuses;
            for (const Tick& t : script.ticks)
                statuses.push_back(t.status);
            scriptStatuses(statuses);

            uitest::click(command.button()->handle());
            EXPECT_TRUE(buttonsDisabled());
            EXPECT_EQ(Form1->lblStatus->text(), L"before") << "nothing shows before the first tick";

            std::wstring shown = L"before";
            for (size_t i = 0; i < script.ticks.size(); ++i) {
                const Tick& t = script.ticks[i];
                ASSERT_TRUE(waitForTicks(static_cast<int>(i + 1)));
                shown = t.shows ? t.shows : (t.status == 3 ? command.workingText : shown);
                EXPECT_EQ(Form1->lblStatus->text(), shown) << "tick " << i + 1;
                EXPECT_EQ(buttonsEnabled(), t.buttonsBack) << "tick " << i + 1;
                EXPECT_EQ(buttonsDisabled(), !t.buttonsBack) << "tick " << i + 1;
            }
            // The poll has stopped: no further status call.
            Sleep(0);
            int polled = countCalls("TELVORA_GETSendStat");
            SetTimer(Form1->handle(), 999, 350, nullptr);
            uitest::waitFor([] { return false; }, std::chrono::milliseconds(350));
            KillTimer(Form1->handle(), 999);
            EXPECT_EQ(countCalls("TELVORA_GETSendStat"), polled);
            EXPECT_EQ(exceptions, 0);
        }
    }
}

// While busy exactly one poll runs, the command's own, and it ticks every 100 ms: read from
// the running timer itself.
TEST_F(SenderTest, EachCommandsPollRunsEvery100Milliseconds) {
    const struct {
        const Command& command;
        ui::TTimer* (*poll)();
        ui::TTimer* (*other)();
    } cases[] = {{kSend, [] { return Form1->Timer1; }, [] { return Form1->Timer2; }},
                 {kHistory, [] { return Form1->Timer2; }, [] { return Form1->Timer1; }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.name);
        Fake_Reset();
        scriptStatuses({1}); // busy until the test ends it
        uitest::click(c.command.button()->handle());
        ASSERT_TRUE(c.poll()->enabled());
        EXPECT_FALSE(c.other()->enabled());
        EXPECT_EQ(c.poll()->interval(), 100u);
        Fake_SetLiveStatus(-1);
        ASSERT_TRUE(uitest::waitFor(buttonsEnabled));
    }
}

TEST_F(SenderTest, SendPassesTheProxyAndTheFourTextsAsTheLibraryTextsTyped) {
    Form2->LabEProxServer->setText(L"10.1.2.3:3128");
    Form2->LblEProxUser->setText(L"");
    Form2->LblEProxPass->setText(L"");
    Form1->edUSER->setText(L" +40 700 000 001 ");
    Form1->edPASS->setText(L"");
    Form1->edTEL->setText(L"0040-bad");
    Form1->edSMS->setText(L"");
    uitest::type(Form1->edSMS->handle(), L"line one\rline two\r");
    scriptStatuses({0});

    uitest::click(Form1->cmdSend->handle());
    ASSERT_TRUE(waitForTicks(1));

    auto received = calls();
    ASSERT_GE(received.size(), 3u);
    EXPECT_EQ(received[0].name, "TELVORA_SetProxy");
    EXPECT_EQ(received[0].texts, (std::vector<std::string>{"10.1.2.3:3128", "", ""}));
    EXPECT_EQ(received[1].name, "TELVORA_Send");
    // As typed: no trimming, no checks, empty fields as empty texts, lines joined by CR LF.
    EXPECT_EQ(received[1].texts, (std::vector<std::string>{" +40 700 000 001 ", "", "0040-bad",
                                                           "line one\r\nline two\r\n"}));
    EXPECT_EQ(received[1].requestKind, 0);
    EXPECT_EQ(received[1].progressBar, reinterpret_cast<intptr_t>(Form1->ProgressBar1->handle()));
    EXPECT_EQ(received[2].name, "TELVORA_GETSendStat");
}

// The proxy window is made, with its controls, only when it is first needed, so that the many
// runs that never open it do not pay for it at start-up: a Send before then passes three empty
// texts, and the first opening shows it with the focus in its first field.
TEST_F(SenderTest, TheProxyWindowIsMadeWhenFirstNeeded) {
    EXPECT_FALSE(Form2.loaded()) << "made at start-up";
    scriptStatuses({0});
    uitest::click(Form1->cmdSend->handle());
    ASSERT_TRUE(waitForTicks(1));
    auto received = calls();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0].name, "TELVORA_SetProxy");
    EXPECT_EQ(received[0].texts, (std::vector<std::string>{"", "", ""}));
    ASSERT_TRUE(uitest::waitFor([] { return Form1->cmdSend->enabled(); }));
    EXPECT_TRUE(Form2.loaded()) << "the Send read its fields";
    EXPECT_FALSE(Form2->visible());

    Form2.unload(); // as the program starts again
    ASSERT_FALSE(Form2.loaded());
    withProxyWindow([] {
        EXPECT_EQ(GetFocus(), Form2->LabEProxServer->handle());
        EXPECT_EQ(Form2->Button1->text(), L"OK");
        uitest::type(Form2->LabEProxServer->handle(), L"10.0.0.1:8080");
        uitest::click(Form2->Button1->handle());
    });
    Fake_Reset();
    scriptStatuses({0});
    uitest::click(Form1->cmdSend->handle());
    ASSERT_TRUE(waitForTicks(1));
    received = calls();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0].texts, (std::vector<std::string>{"10.0.0.1:8080", "", ""}));
}

// A proxy window that the system will not make when a command first reads its fields: the
// error display says which control failed, nothing is sent, both buttons stay usable, and the
// next command makes the window and goes.
TEST_F(SenderTest, AProxyWindowThatCannotBeMadeLeavesTheButtonsUsable) {
    std::vector<std::string> errors;
    ui::TApplication::instance().onException = [&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            errors.push_back(e.what());
        }
    };
    for (const Command* command : {&kSend, &kHistory}) {
        SCOPED_TRACE(command->name);
        errors.clear();
        {
            uitest::RefuseWindows refuse(L"Edit");
            uitest::click(command->button()->handle());
        }
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("A control of the window class EDIT cannot be created: ", 0), 0u)
            << errors[0];
        EXPECT_TRUE(buttonsEnabled());
        EXPECT_FALSE(Form1->Timer1->enabled() || Form1->Timer2->enabled());
        EXPECT_FALSE(Form2.loaded());
        EXPECT_EQ(Fake_CallCount(), 0) << "the library was called";
    }
    errors.clear();
    scriptStatuses({0});
    uitest::click(Form1->cmdSend->handle());
    EXPECT_TRUE(Form2.loaded());
    ASSERT_TRUE(waitForTicks(1));
    EXPECT_EQ(calls()[0].name, "TELVORA_SetProxy");
    ASSERT_TRUE(uitest::waitFor(buttonsEnabled));
    EXPECT_TRUE(errors.empty());
}

// Only texts the ANSI code page carries exactly go to the library; the others are refused in
// the framework's display (tests/support/ansi_boundary.h).
TEST_F(SenderTest, OnlyTextsTheAnsiCodePageCarriesExactlyGoToTheLibrary) {
    uitest::expectOnlyTextsTheAnsiCodePageCarriesGoToTheLibrary({
        .message = [] { return static_cast<ui::TControl*>(Form1->edSMS); },
        .ownNumber = [] { return static_cast<ui::TControl*>(Form1->edUSER); },
        .proxyServer = [] { return static_cast<ui::TControl*>(Form2->LabEProxServer); },
        .proxyPassword = [] { return static_cast<ui::TControl*>(Form2->LblEProxPass); },
        .send = Form1->cmdSend->handle(),
        .getHistory = Form1->ButtHistory->handle(),
        .messageName = L"SMS Text",
        .ownNumberName = L"your phone",
        .proxyServerName = L"Proxy Server and port",
        .proxyPasswordName = L"Proxy Password",
        .commandsOn = buttonsEnabled,
        .pollsOff = [] { return !Form1->Timer1->enabled() && !Form1->Timer2->enabled(); },
        .noErrors = [this] { return exceptions == 0; },
    });
}

TEST_F(SenderTest, GetHistoryPassesRequestKindOne) {
    scriptStatuses({-1});
    uitest::click(Form1->ButtHistory->handle());
    ASSERT_TRUE(waitForTicks(1));
    EXPECT_EQ(calls()[1].requestKind, 1);
    EXPECT_EQ(countCalls("TELVORA_GETHistoryLength"), 0) << "a failed fetch reads no history";
}

TEST_F(SenderTest, ProxyValuesChangedDuringATransactionGoOnlyWithTheNext) {
    Form2->LabEProxServer->setText(L"first:1");
    scriptStatuses({1, 1, 0});
    uitest::click(Form1->cmdSend->handle());
    ASSERT_TRUE(waitForTicks(1));
    Form2->LabEProxServer->setText(L"second:2");
    ASSERT_TRUE(uitest::waitFor(buttonsEnabled));
    EXPECT_EQ(countCalls("TELVORA_SetProxy"), 1);

    uitest::click(Form1->cmdSend->handle());
    auto received = calls();
    EXPECT_EQ(received[0].texts[0], "first:1");
    EXPECT_EQ(received.back().name, "TELVORA_Send");
    EXPECT_EQ(received[received.size() - 2].texts[0], "second:2");
}

namespace {

struct HistoryCase {
    const char* name;
    uint32_t reportedLength;
    std::string written;         // what the library writes into the buffer
    const wchar_t* expectedText; // nullptr: edSMS keeps what it had
    const wchar_t* expectedStatus;
    bool historyCalled;
};

std::string longHistory() {
    std::string text;
    for (int i = 0; text.size() < 1000; ++i)
        text += "message " + std::to_string(i) + "\r\n";
    return text.substr(0, 1000);
}

} // namespace

TEST_F(SenderTest, FetchedHistoryLandsInTheMessageText) {
    static const std::string kLong = longHistory();
    static const std::wstring kLongWide(kLong.begin(), kLong.end());
    static const std::wstring kUnterminated(7, L'z');
    const HistoryCase cases[] = {
        {"no history keeps the text", 0, "", nullptr, L"OK All Done!", false},
        {"a short text", 5, std::string("hello\0", 6), L"hello", L"OK All Done!", true},
        {"1,000 characters, shown whole", 1000, kLong + '\0', kLongWide.c_str(), L"OK All Done!",
         true},
        {"no NUL in all n + 2 bytes: read no further", 5, std::string(7, 'z'),
         kUnterminated.c_str(), L"OK All Done!", true},
        {"a length whose buffer wraps: 2^32 - 2", 0xFFFFFFFEu, "", nullptr, L"Error!  :(", false},
        {"a length whose buffer wraps: 2^32 - 1", 0xFFFFFFFFu, "", nullptr, L"Error!  :(", false},
    };
    for (const HistoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fake_Reset();
        Form1->edSMS->setText(L"typed text");
        scriptStatuses({3, 0});
        Fake_ScriptHistory(c.reportedLength, c.written.data(), c.written.size());

        uitest::click(Form1->ButtHistory->handle());
        ASSERT_TRUE(uitest::waitFor(buttonsEnabled));

        EXPECT_EQ(Form1->edSMS->text(), c.expectedText ? c.expectedText : L"typed text");
        EXPECT_EQ(Form1->lblStatus->text(), c.expectedStatus);
        EXPECT_EQ(countCalls("TELVORA_GETHistory"), c.historyCalled ? 1 : 0);
        EXPECT_FALSE(Form1->Timer2->enabled());
        EXPECT_EQ(exceptions, 0) << "no error box, let alone one on every tick";
    }
    // The order of the last tick: status, then the length, then the text.
    Fake_Reset();
    scriptStatuses({0});
    Fake_ScriptHistory(2, "ok\0", 3);
    uitest::click(Form1->ButtHistory->handle());
    ASSERT_TRUE(uitest::waitFor(buttonsEnabled));
    EXPECT_EQ(callNames(),
              (std::vector<std::string>{"TELVORA_SetProxy", "TELVORA_Send", "TELVORA_GETSendStat",
                                        "TELVORA_GETHistoryLength", "TELVORA_GETHistory"}));
}

TEST_F(SenderTest, ClosingTheMainWindowWhileBusyCallsTheLibraryNoMore) {
    scriptStatuses({1}); // never ends
    uitest::click(Form1->cmdSend->handle());
    ASSERT_TRUE(waitForTicks(2));
    EXPECT_TRUE(buttonsDisabled());
    SendMessageW(Form1->handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(Form1->handle()));
    int made = Fake_CallCount();
    uitest::waitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(Fake_CallCount(), made);
}

// Send passes on no more than "SMS Text" lets the user type, 160 characters, however the text
// got there: a fetched history is not sent to someone as one message. The box says how long
// the text is and what the limit is; the text stays for the user to shorten.
TEST_F(SenderTest, SendRefusesAMessageLongerThanItsFieldTakes) {
    struct Case {
        const char* what;
        std::string history; // fetched into "SMS Text" first, when not empty
        std::wstring text;   // typed (set) otherwise
        std::wstring box;    // empty: no box, the text goes
    };
    const std::string history = longHistory() + '\0'; // 1,000 characters in lines
    const Case cases[] = {
        {"160 characters go", "", std::wstring(160, L'a'), L""},
        {"161 characters", "", std::wstring(161, L'a'),
         L"The message is 161 characters long; it may be at most 160."},
        {"a fetched history of 1,000 characters", history, L"",
         L"The message is 1000 characters long; it may be at most 160."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.history.empty()) {
            Fake_Reset();
            scriptStatuses({0});
            Fake_ScriptHistory(static_cast<uint32_t>(c.history.size() - 1), c.history.data(),
                               c.history.size());
            uitest::click(Form1->ButtHistory->handle());
            ASSERT_TRUE(uitest::waitFor(buttonsEnabled));
        } else {
            Form1->edSMS->setText(c.text);
        }
        const std::wstring before = Form1->edSMS->text();
        Fake_Reset();
        scriptStatuses({0});
        std::vector<uitest::SeenBox> boxes;
        if (!c.box.empty())
            uitest::dismissNextBox(boxes);

        uitest::click(Form1->cmdSend->handle());
        if (c.box.empty()) {
            ASSERT_TRUE(waitForTicks(1));
            EXPECT_EQ(calls()[1].texts[3], std::string(before.begin(), before.end()));
            ASSERT_TRUE(uitest::waitFor(buttonsEnabled));
        } else {
            expectRefusedWithABox(boxes, c.box);
        }
        EXPECT_EQ(Form1->edSMS->text(), before) << "the text changed";
        EXPECT_EQ(exceptions, 0);
    }
}

// Send asks before it mails the history that Get History put into "SMS Text", in the
// framework's display (tests/support/history_question.h).
TEST_F(SenderTest, SendAsksBeforeItMailsTheFetchedHistory) {
    uitest::expectSendAsksBeforeItMailsTheFetchedHistory(
        commandsForm(), L"\"SMS Text\" holds your history, as Get History fetched it.\n\n"
                        L"Send it to +40 721123456 anyway?");
}

// A click posted to Send or Get History while they are locked starts nothing
// (tests/support/locked_commands.h).
TEST_F(SenderTest, AClickOnALockedCommandStartsNothing) {
    uitest::expectAClickOnALockedCommandStartsNothing(commandsForm(), L"OK All Done!");
}
