// TELVORA.dll sending through the real chain: tinyproxy with Basic authorization in front of
// smsbox, bearerbox and the fake SMSC, as with-gateway.sh started them. One table: each case
// differs only in where TELVORA.ini points, the proxy fields, the PIN and the text, and in
// what must come out of it.
#include "tests/gateway_chain/chain.h"
#include "tests/gateway_chain/peers.h"
#include "tests/telvora/harness.h"

#include <gtest/gtest.h>
#include <wincrypt.h>

#include <atomic>

using namespace chain;

namespace {

constexpr const char* destination = "+40 700 000 002";

enum class Gateway { Live, Down, Hung };
// Authorized: host:port, user and password; AuthorizedAsAnAddress: the same, the server as a
// browser's settings show it (http://host:port).
enum class ProxyFields {
    Blank,
    Authorized,
    AuthorizedAsAnAddress,
    WrongPassword,
    NoPassword,
    NoUser
};

struct Case {
    const char* what;
    Gateway gateway;
    ProxyFields proxy;
    bool rightPin;
    std::wstring text;
    bool delivered; // status 0 and the message at the fake SMSC, once
};

std::string urlOf(Gateway gateway) {
    const Services& s = Services::get();
    return gateway == Gateway::Live   ? s.sendsmsUrl
           : gateway == Gateway::Down ? s.downUrl
                                      : s.hungUrl;
}

class LibraryChain : public ChainTest {};

TEST_F(LibraryChain, SendsThroughTheProxyToTheGatewayOrFails) {
    const Services& s = Services::get();
    const std::wstring gsmOnly = L"Grüße, café, año: 5 € {ok}";
    const std::wstring beyondGsm = L"naïve œuvre — “quoted”";
    // The programs hand texts over in the ANSI code page: these must survive it.
    ASSERT_EQ(widened(utf8(gsmOnly)), gsmOnly);
    ASSERT_EQ(chain::ansi(beyondGsm).find('?'), std::string::npos)
        << "the ANSI code page lacks the characters of this test";

    const Case cases[] = {
        {"through the proxy", Gateway::Live, ProxyFields::Authorized, true, L"hello there", true},
        {"ANSI characters of the GSM alphabet", Gateway::Live, ProxyFields::Authorized, true,
         gsmOnly, true},
        {"characters beyond the GSM alphabet, as UCS-2", Gateway::Live, ProxyFields::Authorized,
         true, beyondGsm, true},
        {"300 characters", Gateway::Live, ProxyFields::Authorized, true,
         numberedText(300, L"of a long message"), true},
        {"the proxy written http://host:port", Gateway::Live, ProxyFields::AuthorizedAsAnAddress,
         true, L"by address", true},
        {"blank proxy fields: direct", Gateway::Live, ProxyFields::Blank, true, L"direct", true},
        {"wrong PIN", Gateway::Live, ProxyFields::Authorized, false, L"wrong pin", false},
        {"wrong proxy password", Gateway::Live, ProxyFields::WrongPassword, true, L"x", false},
        {"no proxy password", Gateway::Live, ProxyFields::NoPassword, true, L"x", false},
        {"no proxy user", Gateway::Live, ProxyFields::NoUser, true, L"x", false},
        {"gateway down, through the proxy", Gateway::Down, ProxyFields::Authorized, true, L"x",
         false},
        {"gateway down, direct", Gateway::Down, ProxyFields::Blank, true, L"x", false},
        {"gateway hung", Gateway::Hung, ProxyFields::Blank, true, L"x", false},
    };
    const std::string wrongPin = "60606060";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        telvora_test::ScratchHome home;
        LibraryFolder folder(L"library", TELVORA_DLL_PATH);
        folder.configure("; the gateway of this test\r\n[gateway]\r\nurl = " + urlOf(c.gateway) +
                         "\r\n");
        size_t before = received().size();
        Logs logs;
        {
            telvora_test::LoadedLibrary library(folder.dll().c_str());
            ASSERT_TRUE(library.ok());
            std::string server = c.proxy == ProxyFields::Blank ? ""
                                 : c.proxy == ProxyFields::AuthorizedAsAnAddress
                                     ? "http://127.0.0.1:" + std::to_string(s.proxyPort())
                                     : s.proxy;
            std::string user =
                c.proxy == ProxyFields::Blank || c.proxy == ProxyFields::NoUser ? "" : s.proxyUser;
            std::string password = c.proxy == ProxyFields::WrongPassword ? "not-" + s.proxyPassword
                                   : c.proxy == ProxyFields::Authorized ||
                                           c.proxy == ProxyFields::AuthorizedAsAnAddress
                                       ? s.proxyPassword
                                       : "";
            std::string pin = c.rightPin ? s.accountPin : wrongPin;
            library.setProxy(server.c_str(), user.c_str(), password.c_str());
            ULONGLONG started = GetTickCount64();
            library.send(s.accountUser.c_str(), pin.c_str(), destination, ansi(c.text).c_str(),
                         api::RequestKind::Send, nullptr);
            std::vector<int32_t> seen;
            telvora_test::waitFor(
                [&] {
                    int32_t now = library.getSendStat();
                    if (seen.empty() || seen.back() != now)
                        seen.push_back(now);
                    return now == 0 || now == -1;
                },
                40000);
            ULONGLONG took = GetTickCount64() - started;
            EXPECT_EQ(seen.back(), c.delivered ? 0 : -1);
            EXPECT_LE(took, 31000u) << "the transaction outlived its 30 s";
            if (c.gateway == Gateway::Hung) {
                // Connected, then waiting for the answer on the credentials until the time-out.
                EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, -1}));
            }
            if (c.gateway == Gateway::Down && c.proxy == ProxyFields::Blank) {
                EXPECT_EQ(seen, (std::vector<int32_t>{1, -1})) << "no connection, no login";
            }

            auto arrived = receivedSince(before);
            if (c.delivered) {
                ASSERT_EQ(arrived.size(), 1u);
                EXPECT_EQ(arrived[0].from, s.accountUser);
                EXPECT_EQ(arrived[0].to, "+40700000002");
                EXPECT_EQ(arrived[0].text, c.text) << utf8(arrived[0].text);
                // The sender's history has it, with the gateway's answer.
                library.send(s.accountUser.c_str(), "", "", "", api::RequestKind::FetchHistory,
                             nullptr);
                ASSERT_EQ(library.waitForEnd(), 0);
                auto lines = telvora_test::lines(library.history());
                ASSERT_EQ(lines.size(), 1u);
                EXPECT_NE(lines[0].find(", to +40700000002, " + ansi(c.text) +
                                        "  [0: Accepted for delivery]"),
                          std::string::npos)
                    << lines[0];
            } else if (c.gateway == Gateway::Hung) {
                // The request went out and got no answer: the gateway may have it. The history
                // and About say so.
                EXPECT_TRUE(arrived.empty()) << utf8(arrived[0].text);
                EXPECT_NE(telvora_test::aboutOf(library).find(L"(the SMS may have gone)"),
                          std::wstring::npos);
                library.send(s.accountUser.c_str(), "", "", "", api::RequestKind::FetchHistory,
                             nullptr);
                ASSERT_EQ(library.waitForEnd(), 0);
                auto lines = telvora_test::lines(library.history());
                ASSERT_EQ(lines.size(), 1u);
                EXPECT_NE(lines[0].find(", to +40700000002, " + ansi(c.text) +
                                        "  [no answer]  [the SMS may have gone]"),
                          std::string::npos)
                    << lines[0];
            } else {
                EXPECT_TRUE(arrived.empty()) << utf8(arrived[0].text);
                EXPECT_EQ(home.shownLines(), std::vector<std::string>{})
                    << "a failed send went into the history";
            }
        }
        for (auto& [name, text] : logs.written()) {
            for (const std::string& secret : {s.accountPin, wrongPin, s.proxyPassword})
                EXPECT_EQ(text.find(secret), std::string::npos) << name << " holds a secret";
            if (c.proxy == ProxyFields::Blank && name == "tinyproxy.log") {
                EXPECT_EQ(text.find("Request"), std::string::npos) << "went through the proxy";
            }
        }
    }
}

// The check above would see a PIN in an address: the proxy's log keeps whole addresses.
TEST_F(LibraryChain, TheLogsWouldShowAPinInTheAddress) {
    const Services& s = Services::get();
    Logs logs;
    const std::string canary = "canary" + std::to_string(GetTickCount64());
    std::string url = s.sendsmsUrl + "?username=" + s.accountUser + "&password=" + canary;
    std::string authorization; // Basic, made by hand: the test's own request
    {
        std::string pair = s.proxyUser + ":" + s.proxyPassword;
        DWORD n = 0;
        CryptBinaryToStringA(reinterpret_cast<const BYTE*>(pair.data()),
                             static_cast<DWORD>(pair.size()),
                             CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, nullptr, &n);
        authorization.resize(n);
        CryptBinaryToStringA(reinterpret_cast<const BYTE*>(pair.data()),
                             static_cast<DWORD>(pair.size()),
                             CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, authorization.data(), &n);
        authorization.resize(n);
    }
    EXPECT_EQ(
        request(L"GET", url, s.proxy, "Proxy-Authorization: Basic " + authorization + "\r\n", ""),
        403u);
    EXPECT_NE(logs.written()["tinyproxy.log"].find(canary), std::string::npos);
}

// A gateway that takes the first part of a long message and refuses the second: the
// transaction fails, the first part is not sent again, the third is not sent at all, and the
// history and the about display say that 1 of 3 went.
TEST_F(LibraryChain, APartRefusedEndsTheSendAndTheHistorySaysHowManyWent) {
    std::atomic<int> requests{0};
    Peer gateway([&](SOCKET client, Peer& peer) {
        while (readRequest(client, peer)) {
            bool refuse = ++requests == 2;
            std::string body = refuse ? "Refused: out of credit" : "0: Accepted for delivery";
            sendAnswer(client, refuse ? "HTTP/1.1 403 Forbidden" : "HTTP/1.1 202 Accepted", body);
        }
    });
    ASSERT_NE(gateway.port(), 0);
    telvora_test::ScratchHome home;
    LibraryFolder folder(L"library", TELVORA_DLL_PATH);
    folder.configure("[gateway]\r\nurl = http://127.0.0.1:" + std::to_string(gateway.port()) +
                     "/cgi-bin/sendsms\r\n");
    // 160 characters of the test's ANSI code page, beyond the GSM alphabet: three UCS-2 parts.
    std::wstring text;
    while (text.size() < 160)
        text += L"\u0153uvre \u201cna\u00efve\u201d ";
    text.resize(160);
    const std::string ansiText = ansi(text);
    ASSERT_EQ(widened(utf8(text)), text);
    ASSERT_EQ(ansiText.find('?'), std::string::npos) << "the ANSI code page lacks them";

    telvora_test::LoadedLibrary library(folder.dll().c_str());
    ASSERT_TRUE(library.ok());
    ASSERT_EQ(library.transact("+40 700 000 001", "1234", destination, ansiText.c_str()), -1);
    EXPECT_EQ(requests.load(), 2) << gateway.received();
    std::string seen = gateway.received();
    // The first SMS of three, then the second, each once.
    size_t first = seen.find("0301\r\n");
    size_t second = seen.find("0302\r\n");
    EXPECT_NE(first, std::string::npos) << seen;
    EXPECT_NE(second, std::string::npos) << seen;
    EXPECT_EQ(seen.find("0301\r\n", first + 1), std::string::npos) << "the first SMS went twice";
    EXPECT_EQ(seen.find("0303\r\n"), std::string::npos) << "the third SMS went after a refusal";
    EXPECT_NE(seen.find("X-Kannel-Coding: 2"), std::string::npos);

    std::wstring about = telvora_test::aboutOf(library);
    EXPECT_NE(about.find(L"403"), std::wstring::npos) << utf8(about);
    EXPECT_NE(about.find(L"1 of 3 parts went"), std::wstring::npos) << utf8(about);

    ASSERT_EQ(library.transact("+40 700 000 001", "1234", "", "", api::RequestKind::FetchHistory),
              0);
    auto lines = telvora_test::lines(library.history());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("  [0: Accepted for delivery]  [1 of 3 SMS went]"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find(", to +40700000002, " + ansiText + "  ["), std::string::npos)
        << lines[0];
}

} // namespace
