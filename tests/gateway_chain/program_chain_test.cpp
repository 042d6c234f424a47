// The programs as a user runs them, with the real TELVORA.dll and a TELVORA.ini beside them,
// sending through the real chain: smsdesk through the proxy, smsdesk-compact directly (its
// proxy window only exists once opened). What the user types goes in through the windows;
// what comes out is the status line and what the fake SMSC received.
#include <winsock2.h>

#include "compact/compact_look.h"
#include "sender/sender_look.h"
#include "tests/driver/driver.h"
#include "tests/gateway_chain/chain.h"

#include "tests/gateway_chain/peers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>

using namespace chain;
using namespace driver;

namespace {

struct Program {
    const char* name;
    const wchar_t* path;
    const wchar_t* caption; // the main window's
    const wchar_t* success;
    const wchar_t* error;
    const wchar_t* proxyCaption; // the proxy window's, and its button that keeps what is typed
    const wchar_t* proxyOk;
};

const Program smsdesk{.name = "smsdesk",
                      .path = SMSDESK_PATH,
                      .caption = sender::kMainCaption,
                      .success = L"OK All Done!",
                      .error = L"Error!  :(",
                      .proxyCaption = L"Proxy settings",
                      .proxyOk = L"OK"};
const Program compact{.name = "smsdesk-compact",
                      .path = COMPACT_PATH,
                      .caption = compact::kMainCaption,
                      .success = L"OK All done.",
                      .error = L"Error :(",
                      .proxyCaption = L"Proxy Settings",
                      .proxyOk = L"Ok"};

struct Case {
    const char* what;
    const Program& program;
    bool throughProxy;
    bool rightPin;
    bool gatewayUp;
    std::wstring text;
    bool delivered;
    bool https = false; // smsbox behind stunnel, its CA named by TELVORA.ini
};

// Types into a field as a paste does; false when the program did not take the text. (A program
// busy under a loaded 32-bit emulator can look hung to SMTO_ABORTIFHUNG, and a text silently
// left out would send the case before's text again.)
[[nodiscard]] bool setText(HWND edit, const std::wstring& text) {
    DWORD_PTR taken = FALSE;
    return SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                               SMTO_NORMAL, 30000, &taken) &&
           taken == TRUE;
}

std::vector<HWND> editsOf(HWND window) {
    std::vector<HWND> edits;
    for (HWND child : children(window))
        if (className(child) == L"Edit")
            edits.push_back(child);
    return edits;
}

// A program started as the user starts it, in a scratch folder of its own beside TELVORA.dll
// (its history in the folder's store), its main window up. With a url, TELVORA.ini names that
// gateway; prepare may put files into the folder first. edits: own number, PIN, destination,
// text.
struct Running {
    Scratch scratch;
    std::wstring exe;
    std::unique_ptr<Process> process;
    HWND main = nullptr;
    std::vector<HWND> edits;

    Running(const Program& program, const std::wstring& label, const std::string& url,
            const std::function<void(Scratch&)>& prepare = {})
        : scratch(L"ProgramChain-" + label + L"-" + widened(program.name)) {
        exe = scratch.copy(program.path);
        scratch.copy(TELVORA_PATH, L"TELVORA.dll");
        if (!url.empty())
            std::ofstream(std::filesystem::path(scratch.file(L"TELVORA.ini")), std::ios::binary)
                << "[gateway]\r\nurl=" << url << "\r\n";
        if (prepare)
            prepare(scratch);
        start(program);
    }
    // Starts the program (again, once it has ended) in its folder.
    void start(const Program& program) {
        process = std::make_unique<Process>(exe, scratch.path(), L"",
                                            Environment{{L"TELVORA_HOME", scratch.file(L"store")}});
        main = process->waitForWindow(
            [&](HWND w) { return IsWindowVisible(w) && captionStartsWith(w, program.caption); });
        edits.clear();
        if (main && process->waitForInputIdle())
            edits = editsOf(main);
    }
    bool ready() const { return edits.size() == 4; }
    // Types the chain's account into the own number and the PIN.
    [[nodiscard]] bool typeAccount() const {
        const Services& s = Services::get();
        return setText(edits[0], widened(s.accountUser)) &&
               setText(edits[1], widened(s.accountPin));
    }
};

// Presses Send and returns once its handler has run: the buttons are locked by then, so the
// status line's text of the send before cannot pass for this one's end. The press goes as the
// button's own click notice to its window, so that nothing of the emulated mouse (capture,
// focus) can let it go. False when Send was not there to press or the press was not taken.
[[nodiscard]] bool pressSend(HWND main) {
    HWND send = findChild(main, L"Button", L"Send");
    if (!send || !IsWindowEnabled(send))
        return false;
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutW(GetParent(send), WM_COMMAND,
                               MAKEWPARAM(GetDlgCtrlID(send), BN_CLICKED),
                               reinterpret_cast<LPARAM>(send), SMTO_NORMAL, 30000, &ignored) != 0;
}

// The status line's final text once Send is usable again; empty at the deadline. The program
// puts the final text up before it gives Send back, so Send is looked at first: the other way
// round, the text of the send before could be read just before the end and Send just after.
std::wstring finalStatus(HWND main, const Program& program) {
    std::wstring shown;
    HWND send = findChild(main, L"Button", L"Send");
    waitUntil(
        [&] {
            if (!IsWindowEnabled(send))
                return false;
            for (HWND child : children(main))
                if (className(child) == L"Static") {
                    std::wstring t = text(child);
                    if (t == program.success || t == program.error)
                        shown = t;
                }
            return !shown.empty();
        },
        40000);
    return shown;
}

// As the user does: Proxy Settings, the chain's proxy in its three fields, OK.
void typeProxySettings(const Process& process, HWND main, const Program& program) {
    const Services& s = Services::get();
    press(findChild(main, L"Button", L"Proxy Settings"));
    HWND proxy = process.waitForWindow(
        [&](HWND w) { return IsWindowVisible(w) && text(w) == program.proxyCaption; });
    ASSERT_TRUE(proxy);
    std::vector<HWND> fields = editsOf(proxy); // server, user, password
    ASSERT_EQ(fields.size(), 3u);
    ASSERT_TRUE(setText(fields[0], widened(s.proxy)));
    ASSERT_TRUE(setText(fields[1], widened(s.proxyUser)));
    ASSERT_TRUE(setText(fields[2], widened(s.proxyPassword)));
    press(findChild(proxy, L"Button", program.proxyOk));
    ASSERT_TRUE(waitUntil([&] { return !IsWindowVisible(proxy); }));
}

class ProgramChain : public ChainTest {};

TEST_F(ProgramChain, TheProgramsSendThroughTheRealChain) {
    const Services& s = Services::get();
    const Case cases[] = {
        {"smsdesk through the proxy", smsdesk, true, true, true, L"Grüße aus dem Café, 5 €", true},
        {"smsdesk, wrong PIN", smsdesk, true, false, true, L"never sent", false},
        {"smsdesk, gateway down", smsdesk, true, true, false, L"never sent", false},
        {"smsdesk-compact", compact, false, true, true, L"compact, café ü €", true},
        {"smsdesk-compact, gateway down", compact, false, true, false, L"never sent", false},
        {"smsdesk over https through the proxy", smsdesk, true, true, true, L"über https, 5 €",
         true, true},
        {"smsdesk-compact over https", compact, false, true, true, L"compact über https", true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch(L"ProgramChain-" + widened(c.program.name));
        std::wstring exe = scratch.copy(c.program.path);
        scratch.copy(TELVORA_PATH, L"TELVORA.dll");
        std::string url = !c.gatewayUp ? s.downUrl : c.https ? s.httpsUrl : s.sendsmsUrl;
        std::ofstream(std::filesystem::path(scratch.file(L"TELVORA.ini")), std::ios::binary)
            << "[gateway]\r\nurl=" << url << "\r\n"
            << (c.https ? "ca=" + utf8(windowsPath(s.caPem)) + "\r\n" : "");
        size_t before = received().size();
        Logs logs;

        auto process = std::make_unique<Process>(
            exe, scratch.path(), L"", Environment{{L"TELVORA_HOME", scratch.file(L"store")}});
        HWND main = process->waitForWindow(
            [&](HWND w) { return IsWindowVisible(w) && captionStartsWith(w, c.program.caption); });
        ASSERT_TRUE(main);
        ASSERT_TRUE(process->waitForInputIdle());
        std::vector<HWND> edits = editsOf(main); // own number, PIN, destination, text
        ASSERT_EQ(edits.size(), 4u);
        ASSERT_TRUE(setText(edits[0], widened(s.accountUser)));
        ASSERT_TRUE(setText(edits[1], widened(c.rightPin ? s.accountPin : "60606060")));
        ASSERT_TRUE(setText(edits[2], L"+40 700 000 003"));
        ASSERT_TRUE(setText(edits[3], c.text));
        if (c.throughProxy) {
            ASSERT_NO_FATAL_FAILURE(typeProxySettings(*process, main, c.program));
        }

        ASSERT_TRUE(pressSend(main));
        EXPECT_EQ(finalStatus(main, c.program), c.delivered ? c.program.success : c.program.error);
        auto arrived = receivedSince(before);
        if (c.delivered) {
            ASSERT_EQ(arrived.size(), 1u);
            EXPECT_EQ(arrived[0], (Delivered{s.accountUser, "+40700000003", c.text}))
                << utf8(arrived[0].text);
        } else {
            EXPECT_TRUE(arrived.empty()) << utf8(arrived[0].text);
        }
        for (auto& [name, written] : logs.written())
            EXPECT_EQ(written.find(s.accountPin), std::string::npos) << name << " holds the PIN";

        close(main);
        EXPECT_EQ(process->waitForExit(), 0u);
    }
}

// A list in the destination field, as a user types it into either program: each number gets
// the text once; a list with a wrong entry sends nothing and shows the program's error.
TEST_F(ProgramChain, BothProgramsSendToAListOfNumbers) {
    const Services& s = Services::get();
    struct Case {
        const char* what;
        std::wstring destination;
        std::vector<std::string> recipients; // none: nothing sent
    };
    const Case cases[] = {
        {"two numbers and one twice",
         L"+40 700 000 003; +40 700 000 004, +40700000003",
         {"+40700000003", "+40700000004"}},
        {"an entry that is not a number", L"+40 700 000 003; +40 7OO 000 004", {}},
    };
    for (const Program* program : {&smsdesk, &compact}) {
        SCOPED_TRACE(program->name);
        Running run(*program, L"list", s.sendsmsUrl);
        ASSERT_TRUE(run.ready());
        HWND main = run.main;
        const std::vector<HWND>& edits = run.edits;
        ASSERT_TRUE(run.typeAccount());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const std::wstring message = L"to a list, " + widened(c.what);
            ASSERT_TRUE(setText(edits[2], c.destination));
            ASSERT_TRUE(setText(edits[3], message));
            size_t before = received().size();
            ASSERT_TRUE(pressSend(main));
            EXPECT_EQ(finalStatus(main, *program),
                      c.recipients.empty() ? program->error : program->success);
            std::vector<std::string> to;
            for (const Delivered& arrived : receivedSince(before)) {
                EXPECT_EQ(arrived.text, message) << utf8(arrived.text);
                to.push_back(arrived.to);
            }
            std::sort(to.begin(), to.end());
            EXPECT_EQ(to, c.recipients);
        }
        close(main);
        EXPECT_EQ(run.process->waitForExit(), 0u);
    }
}

// Every language, however long, as typed: each text of the table typed into each program goes
// through an account that keeps the gateway's default of one SMS per request, arrives whole
// (its parts joined by their headers), and shows as typed in Get History with the number of
// SMS it took. smsdesk's message field takes 160 characters, so the longer texts go through
// smsdesk-compact only.
TEST_F(ProgramChain, EveryLanguageArrivesWholeAndShowsInTheHistory) {
    const Services& s = Services::get();
    auto times = [](size_t n, std::wstring_view piece) {
        std::wstring text;
        for (size_t i = 0; i < n; ++i)
            text += piece;
        return text;
    };
    std::wstring digits = times(15, L"0123456789"); // 150 GSM characters
    struct Text {
        const char* what;
        std::wstring text;
        int sms;
    };
    const Text texts[] = {
        {"Romanian, comma below",
         L"M\u0103 vezi? \u00ce\u021bi scriu din Bucure\u0219ti: "
         L"\u0219tii c\u0103 te a\u0219tept. \u0218\u021a",
         1},
        {"Cyrillic and Greek",
         L"\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440! "
         L"\u0393\u03b5\u03b9\u03ac \u03c3\u03bf\u03c5, \u03ba\u03cc\u03c3\u03bc\u03b5!",
         1},
        {"emoji, one on the boundary of the parts",
         L"\U0001F600 " + times(63, L"\u0103") + L"\U0001F44D la revedere \U0001F389", 2},
        {"GSM with extension characters, a euro sign on the boundary",
         L"{[|" + digits.substr(0, 146) + L"\u20ac ~^\\]}", 2},
        {"160 GSM characters: one SMS", times(16, L"abcdefghi "), 1},
        {"161 GSM characters: two", times(16, L"abcdefghi ") + L"!", 2},
        {"70 UCS-2 characters: one SMS", times(7, L"\u0219\u021b\u0103\u00ee\u00e2 abcd"), 1},
        {"71 UCS-2 characters: two", times(7, L"\u0219\u021b\u0103\u00ee\u00e2 abcd") + L"x", 2},
        {"160 UCS-2 characters: three", times(16, L"\u0436\u0437\u0438\u0439 abcde"), 3},
    };
    for (const Program* program : {&smsdesk, &compact}) {
        SCOPED_TRACE(program->name);
        Running run(*program, L"languages", s.sendsmsUrl);
        ASSERT_TRUE(run.ready());
        HWND main = run.main;
        const std::vector<HWND>& edits = run.edits;
        ASSERT_TRUE(run.typeAccount());
        ASSERT_TRUE(setText(edits[2], L"+40 700 000 003"));

        std::vector<const Text*> sent;
        for (const Text& t : texts) {
            if (program == &smsdesk && t.text.size() > 160)
                continue;
            SCOPED_TRACE(t.what);
            size_t before = received().size();
            ASSERT_TRUE(setText(edits[3], t.text));
            ASSERT_TRUE(pressSend(main));
            EXPECT_EQ(finalStatus(main, *program), program->success);
            EXPECT_FALSE(run.process->messageBox());
            auto arrived = receivedSince(before);
            ASSERT_EQ(arrived.size(), 1u);
            EXPECT_EQ(arrived[0], (Delivered{s.accountUser, "+40700000003", t.text}))
                << utf8(arrived[0].text);
            sent.push_back(&t);
        }

        // Get History puts the history into the message field.
        ASSERT_TRUE(setText(edits[3], L""));
        press(findChild(main, L"Button", L"Get History"));
        std::wstring history;
        EXPECT_TRUE(waitUntil(
            [&] {
                history = text(edits[3]);
                return history.find(sent.back()->text) != std::wstring::npos;
            },
            40000))
            << utf8(history);
        for (const Text* t : sent) {
            SCOPED_TRACE(t->what);
            std::wstring line = L", to +40700000003, " + t->text +
                                L"  [0: Accepted for delivery]  [" + std::to_wstring(t->sms) +
                                L" SMS]";
            EXPECT_NE(history.find(line), std::wstring::npos) << utf8(history);
        }
        ASSERT_TRUE(
            waitUntil([&] { return IsWindowEnabled(findChild(main, L"Button", L"Send")); }));
        close(main);
        EXPECT_EQ(run.process->waitForExit(), 0u);
    }
}

// A history that earlier versions began (their lines in the system's ANSI code page, here
// CP1252) and this one goes on (UTF-8): each program's Get History shows both as written. The
// embedded gateway (no TELVORA.ini) hands out the store's history.
TEST_F(ProgramChain, AHistoryOfEarlierVersionsAndThisOneShowsRight) {
    const std::string legacy = "2023-01-02 03:04:05, to +40700000003, caf\xE9 5 \x80 fr\xFChst\xFC"
                               "ck";
    const std::wstring legacyShown = L"caf\u00e9 5 \u20ac fr\u00fchst\u00fcck";
    const std::wstring now = L"caf\u00e9 5 \u20ac, \u0219i \u021bar\u0103 \U0001F600";
    for (const Program* program : {&smsdesk, &compact}) {
        SCOPED_TRACE(program->name);
        Running run(*program, L"history", "", [&](Scratch& scratch) {
            std::filesystem::create_directories(std::filesystem::path(scratch.file(L"store")));
            std::ofstream(std::filesystem::path(scratch.file(L"store\\history-40700000001.txt")),
                          std::ios::binary)
                << legacy << "\r\n"
                << "2024-05-06 07:08:09, to +40700000003, " << utf8(now) << "  [1 SMS]\r\n";
        });
        ASSERT_TRUE(run.ready());
        HWND main = run.main;
        const std::vector<HWND>& edits = run.edits;
        ASSERT_TRUE(setText(edits[0], L"40700000001"));
        ASSERT_TRUE(setText(edits[1], L"1234"));
        ASSERT_TRUE(setText(edits[3], L""));
        press(findChild(main, L"Button", L"Get History"));
        std::wstring history;
        EXPECT_TRUE(waitUntil(
            [&] {
                history = text(edits[3]);
                return !history.empty();
            },
            40000));
        EXPECT_EQ(history, L"2024-05-06 07:08:09, to +40700000003, " + now +
                               L"  [1 SMS]\r\n2023-01-02 03:04:05, to +40700000003, " + legacyShown)
            << utf8(history);
        ASSERT_TRUE(
            waitUntil([&] { return IsWindowEnabled(findChild(main, L"Button", L"Send")); }));
        close(main);
        EXPECT_EQ(run.process->waitForExit(), 0u);
    }
}

// Get History as the user presses it: the message field's text once it shows a history, with
// Send usable again; empty at the deadline.
std::wstring historyShown(const Running& run) {
    if (!setText(run.edits[3], L""))
        return L"";
    press(findChild(run.main, L"Button", L"Get History"));
    std::wstring history;
    waitUntil(
        [&] {
            history = text(run.edits[3]);
            return !history.empty() && IsWindowEnabled(findChild(run.main, L"Button", L"Send"));
        },
        40000);
    return history;
}

// A send cut off by the program's end: smsdesk sends a text of three SMS to a gateway that
// answers each after 2 s, and once the gateway has taken the first and got the second, the
// window is closed (as the user closes it) or the process is killed (as Task Manager or kill -9
// end it). Started again, Get History shows the message with its outcome not recorded; a send
// that runs to its end shows as it always did, above it.
TEST_F(ProgramChain, ASendCutOffByTheProgramsEndShowsWithItsOutcomeNotRecorded) {
    std::atomic<int> requests{0};
    Peer gateway([&](SOCKET client, Peer& peer) {
        while (readRequest(client, peer)) {
            ++requests;
            for (ULONGLONG at = GetTickCount64() + 2000; GetTickCount64() < at;)
                if (peer.stopping() || closedWithin(client, peer, 50))
                    return;
            if (!sendAnswer(client, "HTTP/1.1 202 Accepted", "0: Accepted for delivery"))
                return;
        }
    });
    ASSERT_NE(gateway.port(), 0);
    const std::string url =
        "http://127.0.0.1:" + std::to_string(gateway.port()) + "/cgi-bin/sendsms";
    std::wstring message; // 160 UCS-2 characters: three SMS
    for (int i = 0; i < 16; ++i)
        message += L"\u0436\u0437\u0438\u0439 abcde";
    const std::wstring cutOff = L", to +40700000003, " + message + L"  [outcome not recorded]";
    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "closed");
        requests = 0;
        Running run(smsdesk, killed ? L"killed" : L"closed", url);
        ASSERT_TRUE(run.ready());
        ASSERT_TRUE(run.typeAccount());
        ASSERT_TRUE(setText(run.edits[2], L"+40 700 000 003"));
        ASSERT_TRUE(setText(run.edits[3], message));
        ASSERT_TRUE(pressSend(run.main));
        ASSERT_TRUE(waitUntil([&] { return requests.load() >= 2; }, 30000));
        if (killed)
            run.process->kill();
        else
            close(run.main);
        ASSERT_TRUE(run.process->waitForExit());

        run.start(smsdesk);
        ASSERT_TRUE(run.ready());
        ASSERT_TRUE(run.typeAccount());
        std::wstring history = historyShown(run);
        EXPECT_TRUE(history.ends_with(cutOff) && history.find(L"\r\n") == std::wstring::npos)
            << utf8(history);

        if (!killed) {
            ASSERT_TRUE(setText(run.edits[2], L"+40 700 000 003"));
            ASSERT_TRUE(setText(run.edits[3], message));
            ASSERT_TRUE(pressSend(run.main));
            EXPECT_EQ(finalStatus(run.main, smsdesk), smsdesk.success);
            history = historyShown(run);
            EXPECT_TRUE(history.find(L", to +40700000003, " + message +
                                     L"  [0: Accepted for delivery]  [3 SMS]\r\n") !=
                            std::wstring::npos &&
                        history.ends_with(cutOff))
                << utf8(history);
        }
        close(run.main);
        EXPECT_EQ(run.process->waitForExit(), 0u);
    }
}

// The test SMSC's account and the test CA, after the url in the TELVORA.ini that Running wrote;
// a bind of each send's own, unbound at its end.
void addSmppAccount(Scratch& scratch) {
    std::ofstream(std::filesystem::path(scratch.file(L"TELVORA.ini")),
                  std::ios::binary | std::ios::app)
        << "ca=" << utf8(windowsPath(Services::get().caPem)) << "\r\n"
        << "system-id=" << Smsc::get().systemId << "\r\n"
        << "stay-bound=0\r\n";
}

using SmsPart = SmscPart;

// The message id that the test SMSC gave a part when it took it; empty when it did not.
std::string messageIdOf(const std::vector<SmscEntry>& log, const SmsPart& part) {
    for (const SmscEntry& e : log)
        if (e.is("out", "submit_sm_resp") && e["accepted"] == "true" &&
            SmsPart{e["destination_addr"], e["udh_part"]} == part)
            return e["message_id"];
    return "";
}

// Both programs over SMPP as the user sends: smpp:// and smpps://, directly and through the
// proxy typed into Proxy Settings, to two numbers; texts of one SMS, and of two through
// smsdesk-compact (smsdesk's message field takes 160 characters); a wrong PIN. The SMSC's log
// says what reached it and how, the proxy's log whether the connection went through it, and
// Get History shows each number's line with the message id that the SMSC gave its last part.
TEST_F(ProgramChain, TheProgramsSendOverSmpp) {
    const Services& s = Services::get();
    const Smsc& smsc = Smsc::get();
    ASSERT_TRUE(smsc.ready()) << "run through tests/gateway_chain/with-gateway.sh";
    const std::wstring twoSms = numberedText(300, L"over smpp");
    struct Case {
        const char* what;
        const Program& program;
        bool tls;
        bool throughProxy;
        std::wstring text;
        int sms; // the SMS the text takes; 0: a wrong PIN, and nothing goes
    };
    const Case cases[] = {
        {"smsdesk, smpp, directly", smsdesk, false, false, L"\u00fcber smpp, 5 \u20ac", 1},
        {"smsdesk, smpps, directly", smsdesk, true, false, L"smpps din Bucure\u0219ti", 1},
        {"smsdesk, smpp, through the proxy", smsdesk, false, true, L"smpp through the proxy", 1},
        {"smsdesk, smpps, through the proxy", smsdesk, true, true, L"smpps, proxy, \u00fc \u20ac",
         1},
        {"smsdesk, a wrong PIN", smsdesk, true, true, L"never sent", 0},
        {"smsdesk-compact, smpp, directly, two SMS", compact, false, false, twoSms, 2},
        {"smsdesk-compact, smpps, directly", compact, true, false, L"compact \u00fcber smpps", 1},
        {"smsdesk-compact, smpp, through the proxy", compact, false, true, L"compact, proxy", 1},
        {"smsdesk-compact, smpps, through the proxy, two SMS", compact, true, true, twoSms, 2},
        {"smsdesk-compact, a wrong PIN", compact, false, false, L"never sent", 0},
    };
    const std::vector<std::string> numbers{"40700000002", "40700000003"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string url = c.tls ? smsc.tlsUrl : smsc.url;
        Running run(c.program, L"smpp", url, addSmppAccount);
        ASSERT_TRUE(run.ready());
        ASSERT_TRUE(setText(run.edits[0], widened(s.accountUser)));
        ASSERT_TRUE(setText(run.edits[1], widened(c.sms ? smsc.password : "Sm-0000")));
        ASSERT_TRUE(setText(run.edits[2], L"+40 700 000 002; +40 700 000 003"));
        ASSERT_TRUE(setText(run.edits[3], c.text));
        if (c.throughProxy) {
            ASSERT_NO_FATAL_FAILURE(typeProxySettings(*run.process, run.main, c.program));
        }
        Logs logs;
        SmscLog smscLog;

        ASSERT_TRUE(pressSend(run.main));
        EXPECT_EQ(finalStatus(run.main, c.program), c.sms ? c.program.success : c.program.error);
        // The end of the connection is the last line the SMSC writes of a send.
        std::vector<SmscEntry> log;
        EXPECT_TRUE(waitUntil(
            [&] {
                log = smscLog.since();
                return !log.empty() && log.back()["event"] == "close";
            },
            10000));
        std::map<SmsPart, int> expected;
        for (const std::string& number : numbers)
            for (int part = 1; part <= c.sms; ++part)
                expected[{number, c.sms == 1 ? "null" : std::to_string(part)}] = 1;
        EXPECT_EQ(partsReceived(log), expected);
        size_t binds = 0;
        for (const SmscEntry& e : log) {
            if (e["dir"] != "in")
                continue;
            EXPECT_EQ(e["transport"], c.tls ? "tls" : "tcp");
            if (e.is("in", "bind_transceiver")) {
                ++binds;
                EXPECT_EQ(e["password"], c.sms ? "right" : "wrong");
            } else {
                EXPECT_NE(c.sms, 0) << "after a refused login the SMSC got " << e["command"];
            }
        }
        EXPECT_EQ(binds, 1u);
        auto written = logs.written();
        const std::string target = "CONNECT " + url.substr(url.find("://") + 3) + " ";
        EXPECT_EQ(written["tinyproxy.log"].find(target) != std::string::npos, c.throughProxy)
            << written["tinyproxy.log"];
        for (auto& [name, text] : written)
            EXPECT_EQ(text.find(smsc.password), std::string::npos) << name << " holds the PIN";

        if (c.sms) {
            std::wstring history = historyShown(run);
            for (const std::string& number : numbers) {
                SCOPED_TRACE(number);
                const std::string id =
                    messageIdOf(log, {number, c.sms == 1 ? "null" : std::to_string(c.sms)});
                EXPECT_FALSE(id.empty());
                std::wstring line = L", to +" + widened(number) + L", " + c.text +
                                    L"  [message id " + widened(id) + L"]  [" +
                                    std::to_wstring(c.sms) + L" SMS]";
                EXPECT_NE(history.find(line), std::wstring::npos) << utf8(history);
            }
        }
        close(run.main);
        EXPECT_EQ(run.process->waitForExit(), 0u);
    }
}

// Receipts and replies reach the user through Get History in both programs: right after a
// send, and when they came while the program was closed, once it has started again.
TEST_F(ProgramChain, TheProgramsShowReceiptsAndReplies) {
    const Services& s = Services::get();
    const Smsc& smsc = Smsc::get();
    ASSERT_TRUE(smsc.ready()) << "run through tests/gateway_chain/with-gateway.sh";
    const std::vector<std::wstring> numbers{L"+40700000002", L"+40700000003"};
    for (const Program* program : {&smsdesk, &compact}) {
        SCOPED_TRACE(program->name);
        const std::string account = smscAccount(program == &smsdesk ? "pdesk" : "pcomp");
        Running run(*program, L"receipts", smsc.url, [&](Scratch& scratch) {
            std::ofstream(std::filesystem::path(scratch.file(L"TELVORA.ini")),
                          std::ios::binary | std::ios::app)
                << "system-id=" << account << "\r\n";
        });
        ASSERT_TRUE(run.ready());
        auto send = [&](const std::wstring& text) {
            ASSERT_TRUE(setText(run.edits[0], widened(s.accountUser)));
            ASSERT_TRUE(setText(run.edits[1], widened(smsc.password)));
            ASSERT_TRUE(setText(run.edits[2], L"+40 700 000 002; +40 700 000 003"));
            ASSERT_TRUE(setText(run.edits[3], text));
            ASSERT_TRUE(pressSend(run.main));
            EXPECT_EQ(finalStatus(run.main, *program), program->success);
        };
        auto expectShown = [&](const std::wstring& history, const std::wstring& text,
                               const std::wstring& reply) {
            for (const std::wstring& number : numbers) {
                const std::wstring receipt = L"receipt for " + number + L", \"" + text;
                const size_t at = history.find(receipt);
                ASSERT_NE(at, std::wstring::npos) << utf8(history);
                const size_t end = history.find(L"\r\n", at);
                EXPECT_NE(history.substr(at, end - at).find(L": delivered"), std::wstring::npos)
                    << utf8(history);
            }
            EXPECT_NE(history.find(L", from +40700000009, " + reply), std::wstring::npos)
                << utf8(history);
        };

        smscControl("receipts", account, "when=after");
        ASSERT_NO_FATAL_FAILURE(send(L"did it arrive?"));
        smscControl("reply", account, "text=yes%20it%20did");
        expectShown(historyShown(run), L"did it arrive?", L"yes it did");

        // Sent, then the program closed before the receipts and the reply came.
        smscControl("receipts", account, "when=next-bind");
        ASSERT_NO_FATAL_FAILURE(send(L"while closed"));
        close(run.main);
        EXPECT_EQ(run.process->waitForExit(), 0u);
        smscControl("reply", account, "text=got%20it%20later");
        run.start(*program);
        ASSERT_TRUE(run.ready());
        ASSERT_TRUE(setText(run.edits[0], widened(s.accountUser)));
        ASSERT_TRUE(setText(run.edits[1], widened(smsc.password)));
        expectShown(historyShown(run), L"while closed", L"got it later");
        close(run.main);
        EXPECT_EQ(run.process->waitForExit(), 0u);
    }
}

// A program closed while the library keeps its bind (stay-bound's 10 minutes): the send's bind
// stood after it (no unbind), and once the main window is closed, as the user closes it, the
// library unbinds before the process ends, which it does within a bounded time.
TEST_F(ProgramChain, AProgramClosedUnbindsTheBindItKept) {
    const Smsc& smsc = Smsc::get();
    ASSERT_TRUE(smsc.ready()) << "run through tests/gateway_chain/with-gateway.sh";
    struct Case {
        const char* what;
        const Program& program;
        bool tls;
        const char* account; // of the SMSC's, this case's own (smscAccount)
    };
    const Case cases[] = {
        {"smsdesk, smpp", smsdesk, false, "exit1"},
        {"smsdesk-compact, smpps", compact, true, "exit2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string account = smscAccount(c.account);
        Running run(c.program, L"kept", c.tls ? smsc.tlsUrl : smsc.url, [&](Scratch& scratch) {
            std::ofstream(std::filesystem::path(scratch.file(L"TELVORA.ini")),
                          std::ios::binary | std::ios::app)
                << "ca=" << utf8(windowsPath(Services::get().caPem)) << "\r\n"
                << "system-id=" << account << "\r\n";
        });
        ASSERT_TRUE(run.ready());
        SmscLog smscLog;
        ASSERT_TRUE(setText(run.edits[0], widened(Services::get().accountUser)));
        ASSERT_TRUE(setText(run.edits[1], widened(smsc.password)));
        ASSERT_TRUE(setText(run.edits[2], L"+40 700 000 002"));
        ASSERT_TRUE(setText(run.edits[3], L"kept, then closed"));
        ASSERT_TRUE(pressSend(run.main));
        EXPECT_EQ(finalStatus(run.main, c.program), c.program.success);
        std::vector<SmscEntry> log = ofAccount(smscLog.since(), account);
        ASSERT_EQ(connectionsOf(log).size(), 1u);
        const std::string connection = log.front()["conn"];
        auto unbinds = [&] {
            return std::count_if(log.begin(), log.end(),
                                 [](const SmscEntry& e) { return e.is("in", "unbind"); });
        };
        EXPECT_EQ(unbinds(), 0) << "the bind did not stay";
        EXPECT_FALSE(closed(log, connection));

        const ULONGLONG closing = GetTickCount64();
        close(run.main);
        EXPECT_EQ(run.process->waitForExit(10000), std::optional<DWORD>(0u));
        const ULONGLONG tookMs = GetTickCount64() - closing;
        EXPECT_TRUE(waitUntil(
            [&] {
                log = ofAccount(smscLog.since(), account);
                return closed(log, connection);
            },
            5000));
        EXPECT_EQ(unbinds(), 1) << "the library did not unbind";
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const SmscEntry& e) {
            return e.is("out", "unbind_resp");
        })) << "the SMSC did not answer the unbind before the process ended";
        std::cout << "[ closed   ] " << c.what << ": the process ended " << tookMs
                  << " ms after WM_CLOSE\n";
    }
}

} // namespace
