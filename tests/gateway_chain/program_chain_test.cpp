// The programs as a user runs them, with the real TELVORA.dll and a TELVORA.ini beside them,
// sending through the real chain: smsdesk through the proxy, smsdesk-compact directly (its
// proxy window only exists once opened). What the user types goes in through the windows;
// what comes out is the status line and what the fake SMSC received.
#include "tests/driver/driver.h"
#include "tests/gateway_chain/chain.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

using namespace chain;
using namespace driver;

namespace {

struct Program {
    const char* name;
    const wchar_t* path;
    const wchar_t* caption; // the main window's, its start
    const wchar_t* success;
    const wchar_t* error;
};

const Program smsdesk{"smsdesk", SMSDESK_PATH, L"Telvora 1.4 -Linking Explicitly", L"OK All Done!",
                      L"Error!  :("};
const Program compact{"smsdesk-compact", COMPACT_PATH, L"TELVORA v1.4  [", L"OK All done.",
                      L"Error :("};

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

void setText(HWND edit, const std::wstring& text) {
    SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                        SMTO_ABORTIFHUNG, 5000, nullptr);
}

std::vector<HWND> editsOf(HWND window) {
    std::vector<HWND> edits;
    for (HWND child : children(window))
        if (className(child) == L"Edit")
            edits.push_back(child);
    return edits;
}

// The status line's final text once Send is usable again; empty at the deadline.
std::wstring finalStatus(HWND main, const Program& program) {
    std::wstring shown;
    HWND send = findChild(main, L"Button", L"Send");
    waitUntil(
        [&] {
            for (HWND child : children(main))
                if (className(child) == L"Static") {
                    std::wstring t = text(child);
                    if (t == program.success || t == program.error)
                        shown = t;
                }
            return !shown.empty() && IsWindowEnabled(send);
        },
        40000);
    return shown;
}

TEST(ProgramChain, TheProgramsSendThroughTheRealChain) {
    const Services& s = Services::get();
    ASSERT_TRUE(s.ready()) << "run through tests/gateway_chain/with-gateway.sh";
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
        setText(edits[0], widened(s.accountUser));
        setText(edits[1], widened(c.rightPin ? s.accountPin : "60606060"));
        setText(edits[2], L"+40 700 000 003");
        setText(edits[3], c.text);
        if (c.throughProxy) {
            // As the user does: Proxy Settings, the three fields, OK.
            press(findChild(main, L"Button", L"Proxy Settings"));
            HWND proxy = process->waitForWindow(
                [](HWND w) { return IsWindowVisible(w) && text(w) == L"Proxy settings"; });
            ASSERT_TRUE(proxy);
            std::vector<HWND> fields = editsOf(proxy); // server, user, password
            ASSERT_EQ(fields.size(), 3u);
            setText(fields[0], widened(s.proxy));
            setText(fields[1], widened(s.proxyUser));
            setText(fields[2], widened(s.proxyPassword));
            press(findChild(proxy, L"Button", L"OK"));
            ASSERT_TRUE(waitUntil([&] { return !IsWindowVisible(proxy); }));
        }

        press(findChild(main, L"Button", L"Send"));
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

} // namespace
