// Send and Get History: what crosses to the library, what the one-second polls show, and
// what a fetched history does to the message text.
#include "tests/compact/compact_fixture.h"

#include "compact/TELVORA.h"
#include "tests/support/ansi_boundary.h"
#include "tests/support/history_question.h"
#include "tests/support/locked_commands.h"
#include "tests/support/message_box.h"

#include <climits>
#include <cstring>

using uitest::callNames;
using uitest::calls;
using uitest::countCalls;

namespace {

struct Command {
    const char* name;
    ui::TButton* (*button)();
    ui::TTimer* (*timer)();
    int32_t requestKind;
    const wchar_t* workingText;
    const wchar_t* doneText;
};
const Command kSend{"Send",
                    [] { return Form1->CmdSEND; },
                    [] { return Form1->TimerInfo; },
                    0,
                    L"Sending SMS....",
                    L"OK All done."};
const Command kHistory{"Get History",
                       [] { return Form1->CmdGetHistory; },
                       [] { return Form1->TimerHistory; },
                       1,
                       L"Checking history....",
                       L"OK All done"};

struct Tick {
    int32_t status;
    const wchar_t* shows; // kWorking: the command's own working text; kDone: its success text
    bool over;            // the buttons are back and the poll has stopped
};
const wchar_t* const kWorking = L"<working>";
const wchar_t* const kDone = L"<done>";

struct Script {
    const char* name;
    std::vector<Tick> ticks;
};

const std::vector<Script> kScripts = {
    {"every stage, then done",
     {{1, L"Connecting...", false},
      {2, L"Loging you in.....", false},
      {3, kWorking, false},
      {0, kDone, true}}},
    {"failed at once", {{-1, L"Error :(", true}}},
    {"unknown statuses change nothing",
     {{1, L"Connecting...", false},
      {7, L"Connecting...", false},
      {-2, L"Connecting...", false},
      {-1, L"Error :(", true}}},
    {"over before the first tick", {{0, kDone, true}}},
};

void scriptStatuses(const std::vector<int32_t>& statuses) {
    Fake_ScriptStatuses(statuses.data(), static_cast<int>(statuses.size()));
}

bool waitForStatusCalls(int n) {
    return uitest::waitFor([n] { return countCalls("TELVORA_GETSendStat") >= n; });
}

bool buttonsOn() {
    return Form1->CmdSEND->enabled() && Form1->CmdGetHistory->enabled();
}
bool buttonsOff() {
    return !Form1->CmdSEND->enabled() && !Form1->CmdGetHistory->enabled();
}

// A command refused before the library: one box in the program's style that says why and
// that nothing was sent; no library call; the buttons usable and no poll running.
void expectRefusedWithABox(const std::vector<uitest::SeenBox>& boxes, const std::wstring& why) {
    ASSERT_EQ(boxes.size(), 1u) << "no box";
    EXPECT_NE(boxes[0].text.find(why), std::wstring::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find(L"Nothing was sent."), std::wstring::npos);
    EXPECT_EQ(boxes[0].caption, ui::TApplication::instance().title);
    EXPECT_EQ(Fake_CallCount(), 0) << "the library was called";
    EXPECT_TRUE(buttonsOn());
    EXPECT_FALSE(Form1->TimerInfo->enabled() || Form1->TimerHistory->enabled());
}

std::string bytes(const std::wstring& text) {
    return std::string(text.begin(), text.end()); // ASCII only
}

// Runs Get History against a script that ends at once, with the history given.
void fetchHistory(uint32_t reportedLength, const std::string& written) {
    Fake_Reset();
    scriptStatuses({0});
    Fake_ScriptHistory(reportedLength, written.data(), written.size());
    uitest::click(Form1->CmdGetHistory->handle());
}

// About 50 000 bytes in lines, as an account's history reads.
std::string longHistory() {
    std::string text;
    for (int i = 0; text.size() < 50000; ++i)
        text += "+40 7000000" + std::to_string(i % 100) + ": message number " + std::to_string(i) +
                "\r\n";
    return text;
}

} // namespace

TEST_F(CompactTest, EachTickShowsTheStatusOfTheTable) {
    for (const Command& command : {kSend, kHistory}) {
        for (const Script& script : kScripts) {
            SCOPED_TRACE(std::string(command.name) + ": " + script.name);
            Fake_Reset();
            Form1->lblStatus->setCaption(L"last time's text");
            std::vector<int32_t> statuses;
            for (const Tick& t : script.ticks)
                statuses.push_back(t.status);
            scriptStatuses(statuses);

            uitest::click(command.button()->handle());
            EXPECT_TRUE(buttonsOff());
            EXPECT_TRUE(command.timer()->enabled());
            EXPECT_EQ(Form1->lblStatus->text(), L"last time's text") << "cleared at the start";
            for (size_t i = 0; i < script.ticks.size(); ++i) {
                const Tick& tick = script.ticks[i];
                SCOPED_TRACE("tick " + std::to_string(i + 1));
                ASSERT_TRUE(waitForStatusCalls(static_cast<int>(i + 1)));
                std::wstring shows = tick.shows == kWorking ? command.workingText
                                     : tick.shows == kDone  ? command.doneText
                                                            : tick.shows;
                EXPECT_EQ(Form1->lblStatus->text(), shows);
                EXPECT_EQ(buttonsOn(), tick.over);
                EXPECT_EQ(buttonsOff(), !tick.over);
                EXPECT_EQ(command.timer()->enabled(), !tick.over);
            }
            EXPECT_FALSE(Form1->TimerInfo->enabled() || Form1->TimerHistory->enabled());
            EXPECT_TRUE(Form1->CmdAbout->enabled() && Form1->CmdProxy->enabled());
        }
    }
    EXPECT_TRUE(errors.empty());
}

// While busy exactly one poll runs, the command's own, and it ticks every second: read from
// the running timer itself.
TEST_F(CompactTest, EachCommandsPollRunsEverySecond) {
    for (const Command& command : {kSend, kHistory}) {
        SCOPED_TRACE(command.name);
        Fake_Reset();
        scriptStatuses({1}); // busy until the test ends it
        uitest::click(command.button()->handle());
        ui::TTimer* poll = command.timer();
        ui::TTimer* other = poll == Form1->TimerInfo ? Form1->TimerHistory : Form1->TimerInfo;
        ASSERT_TRUE(poll->enabled());
        EXPECT_FALSE(other->enabled());
        EXPECT_EQ(poll->interval(), 1000u);
        Fake_SetLiveStatus(-1);
        ASSERT_TRUE(uitest::waitFor(buttonsOn, std::chrono::seconds(5)));
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(CompactTest, TextsReachTheLibraryWholeAndInOrder) {
    // The message typed as the keyboard would: more than 160 characters, with line breaks.
    std::wstring line(100, L'x');
    Form1->txtSMS->setText(L"");
    uitest::type(Form1->txtSMS->handle(), line + L"\r" + line + L"\r ");
    Form1->txtUSER->setText(L" +40 700000001 ");
    scriptStatuses({0});

    // The first Send, with Proxy Settings never opened, loads the proxy window hidden.
    uitest::click(Form1->CmdSEND->handle());
    ASSERT_TRUE(Form2.loaded());
    EXPECT_FALSE(Form2->visible());
    std::vector<uitest::Call> sent = calls();
    ASSERT_EQ(callNames(), (std::vector<std::string>{"TELVORA_SetProxy", "TELVORA_Send"}));
    EXPECT_EQ(sent[0].texts, (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(sent[1].texts,
              (std::vector<std::string>{" +40 700000001 ", "kolopina", "+40 712345678",
                                        bytes(line + L"\r\n" + line + L"\r\n ")}));
    EXPECT_EQ(sent[1].texts[3].size(), 205u);
    EXPECT_EQ(sent[1].requestKind, 0);
    EXPECT_EQ(sent[1].progressBar, reinterpret_cast<intptr_t>(Form1->ProgressBar1->handle()));
    ASSERT_TRUE(waitForStatusCalls(1));
    EXPECT_EQ(callNames().back(), "TELVORA_GETSendStat");

    // The proxy window then shows those empty fields; what is typed there goes with the
    // next transaction.
    withProxyWindow([] {
        EXPECT_EQ(Form2->TxtProxServer->text(), L"");
        uitest::type(Form2->TxtProxServer->handle(), L"127.0.0.1:80");
        uitest::type(Form2->TxtProxUser->handle(), L"user");
        uitest::type(Form2->TxtProxPass->handle(), L"9631");
        uitest::click(Form2->Command1->handle());
    });
    Fake_Reset();
    scriptStatuses({0});
    uitest::click(Form1->CmdGetHistory->handle());
    sent = calls();
    ASSERT_EQ(callNames(), (std::vector<std::string>{"TELVORA_SetProxy", "TELVORA_Send"}));
    EXPECT_EQ(sent[0].texts, (std::vector<std::string>{"127.0.0.1:80", "user", "9631"}));
    EXPECT_EQ(sent[1].requestKind, 1);
    ASSERT_TRUE(waitForStatusCalls(1));
    EXPECT_EQ(callNames(),
              (std::vector<std::string>{"TELVORA_SetProxy", "TELVORA_Send", "TELVORA_GETSendStat",
                                        "TELVORA_GETHistoryLength", "TELVORA_GETHistory"}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(CompactTest, AFetchedHistoryReplacesTheMessageText) {
    const struct {
        const char* name;
        std::string history;
    } cases[] = {
        {"none: length 0", ""},
        {"a short one", "+40 700000001: hello\r\nsecond line"},
        {"a long one, beyond an edit's default limit", longHistory()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Form1->txtSMS->setText(L"typed before");
        int32_t n = static_cast<int32_t>(c.history.size());
        size_t bufferBytes = 2 * (static_cast<size_t>(n) + 2);
        fetchHistory(static_cast<uint32_t>(n), c.history + '\0');
        Fake_InspectHistoryBuffer(bufferBytes);
        ASSERT_TRUE(uitest::waitFor([] { return countCalls("TELVORA_GETHistory") == 1; }));

        std::vector<uitest::Call> made = calls();
        EXPECT_EQ(made.back().bufferOnEntry, std::string(bufferBytes, '\0')) << "zero-filled";
        EXPECT_EQ(compact::declarations::historyBuffer().size(), bufferBytes);
        EXPECT_EQ(Fake_Call(Fake_CallCount() - 1)->buffer,
                  compact::declarations::historyBuffer().bytes());
        EXPECT_EQ(bytes(Form1->txtSMS->text()), c.history);
        EXPECT_EQ(Form1->lblStatus->text(), L"OK All done");
        EXPECT_TRUE(buttonsOn());
        EXPECT_FALSE(Form1->TimerHistory->enabled());
    }
    EXPECT_EQ(Fake_Call(0)->name, std::string("TELVORA_SetProxy"));

    // The next Send passes the fetched history as the message text, once the user says so.
    fetchHistory(11, "from\r\nhist");
    ASSERT_TRUE(uitest::waitFor([] { return countCalls("TELVORA_GETHistory") == 1; }));
    Fake_Reset();
    std::vector<uitest::SeenBox> boxes;
    uitest::answerNextBox(boxes, IDYES);
    uitest::click(Form1->CmdSEND->handle());
    EXPECT_EQ(boxes.size(), 1u);
    ASSERT_EQ(countCalls("TELVORA_Send"), 1);
    EXPECT_EQ(calls()[1].texts[3], "from\r\nhist");
    EXPECT_TRUE(errors.empty());
}

TEST_F(CompactTest, AHistoryLengthOutOfRangeFailsTheFetchAndKeepsEverything) {
    fetchHistory(8, "previous");
    ASSERT_TRUE(uitest::waitFor([] { return countCalls("TELVORA_GETHistory") == 1; }));
    const char* previous = compact::declarations::historyBuffer().bytes();
    size_t previousBytes = compact::declarations::historyBuffer().size();
    ASSERT_STREQ(previous, "previous");

    // A buffer that cannot be had is refused the same way (client_test).
    const struct {
        const char* name;
        int32_t length;
    } cases[] = {
        {"-1", -1},
        {"-2", -2},
        {"-3", -3},
        {"the smallest", INT32_MIN},
        {"n + 2 overflows", INT32_MAX - 1},
        {"the largest", INT32_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Form1->txtSMS->setText(L"typed by the user");
        fetchHistory(static_cast<uint32_t>(c.length), "must not be read\0");
        ASSERT_TRUE(uitest::waitFor([] { return !Form1->TimerHistory->enabled(); }));
        EXPECT_EQ(Form1->lblStatus->text(), L"Error :(");
        EXPECT_TRUE(buttonsOn());
        EXPECT_EQ(Form1->txtSMS->text(), L"typed by the user");
        EXPECT_EQ(countCalls("TELVORA_GETHistoryLength"), 1);
        EXPECT_EQ(countCalls("TELVORA_GETHistory"), 0);
        EXPECT_EQ(compact::declarations::historyBuffer().bytes(), previous);
        EXPECT_EQ(compact::declarations::historyBuffer().size(), previousBytes);
        EXPECT_STREQ(compact::declarations::historyBuffer().bytes(), "previous");
    }
    EXPECT_TRUE(errors.empty()) << "a bad length is not a fatal error";
}

// Only texts the ANSI code page carries exactly go to the library; the others are refused in
// the program's error box, and the program goes on (tests/support/ansi_boundary.h).
TEST_F(CompactTest, OnlyTextsTheAnsiCodePageCarriesExactlyGoToTheLibrary) {
    uitest::expectOnlyTextsTheAnsiCodePageCarriesGoToTheLibrary({
        .message = [] { return static_cast<ui::TControl*>(Form1->txtSMS); },
        .ownNumber = [] { return static_cast<ui::TControl*>(Form1->txtUSER); },
        .proxyServer = [] { return static_cast<ui::TControl*>(Form2->TxtProxServer); },
        .proxyPassword = [] { return static_cast<ui::TControl*>(Form2->TxtProxPass); },
        .send = Form1->CmdSEND->handle(),
        .getHistory = Form1->CmdGetHistory->handle(),
        .messageName = L"SMS text",
        .ownNumberName = L"your mobile number",
        .proxyServerName = L"Proxy Server and port",
        .proxyPasswordName = L"Proxy Password",
        .commandsOn = buttonsOn,
        .pollsOff = [] { return !Form1->TimerInfo->enabled() && !Form1->TimerHistory->enabled(); },
        .noErrors = [this] { return errors.empty(); },
    });
}

// "SMS text" takes any length, and a long text goes in parts; but no more parts than one
// message may take (ten: 1,530 characters of the GSM alphabet), however the text got there:
// a fetched history is not sent to someone as one message. The box says how long the text is
// and what the limit is; the text stays for the user to shorten.
TEST_F(CompactTest, SendRefusesAMessageOfMoreSmsThanOneMessageMayTake) {
    struct Case {
        const char* what;
        std::string history; // fetched into "SMS text" first, when not empty
        std::wstring text;   // typed (set) otherwise
        std::wstring box;    // empty: no box, the text goes
    };
    const Case cases[] = {
        {"1,530 characters: ten SMS go", "", std::wstring(1530, L'a'), L""},
        {"1,531 characters: eleven SMS", "", std::wstring(1531, L'a'),
         L"The message is 1531 characters long and would take 11 SMS; one message may take at "
         L"most 10 SMS."},
        {"a fetched history of about 50,000 characters", longHistory(), L"",
         L"characters long and would take "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.history.empty()) {
            fetchHistory(static_cast<uint32_t>(c.history.size()), c.history + '\0');
            ASSERT_TRUE(uitest::waitFor(buttonsOn));
            ASSERT_EQ(Form1->txtSMS->text().size(), c.history.size());
        } else {
            Form1->txtSMS->setText(c.text);
        }
        const std::wstring before = Form1->txtSMS->text();
        Fake_Reset();
        scriptStatuses({0});
        std::vector<uitest::SeenBox> boxes;
        if (!c.box.empty())
            uitest::dismissNextBox(boxes);

        uitest::click(Form1->CmdSEND->handle());
        if (c.box.empty()) {
            ASSERT_EQ(callNames(), (std::vector<std::string>{"TELVORA_SetProxy", "TELVORA_Send"}));
            EXPECT_EQ(calls()[1].texts[3], bytes(before));
            ASSERT_TRUE(uitest::waitFor(buttonsOn));
        } else {
            expectRefusedWithABox(boxes, c.box);
        }
        EXPECT_EQ(Form1->txtSMS->text(), before) << "the text changed";
        EXPECT_TRUE(errors.empty());
    }
}

// Send asks before it mails the history that Get History put into "SMS text", in the
// program's box (tests/support/history_question.h).
TEST_F(CompactTest, SendAsksBeforeItMailsTheFetchedHistory) {
    uitest::expectSendAsksBeforeItMailsTheFetchedHistory(
        commandsForm(), L"\"SMS text\" holds your history, as Get History fetched it.\n\n"
                        L"Send it to +40 712345678 anyway?");
}

// A click posted to Send or Get History while they are locked starts nothing
// (tests/support/locked_commands.h): the typed text stays when the send ends.
TEST_F(CompactTest, AClickOnALockedCommandStartsNothing) {
    uitest::expectAClickOnALockedCommandStartsNothing(commandsForm(), L"OK All done");
}
