// The byte stream under an SMPP session (telvora/http/stream_connection.h) through the real
// chain: a gateway of the test's own on GATEWAY_PEER_PORT, stunnel in front of it with the test
// CA's certificate for localhost (and another CA's), tinyproxy with Basic authorization; and
// peers on loopback that refuse tunnels, never answer, end the connection or stop reading.
#include "telvora/http/stream_connection.h"
#include "telvora/proxy.h"
#include "tests/gateway_chain/chain.h"
#include "tests/gateway_chain/peers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

using namespace chain;

namespace {

constexpr ULONGLONG marginMs = 1000; // what a test allows on top of a deadline, on a busy machine

ULONGLONG deadlineIn(ULONGLONG ms) {
    return GetTickCount64() + ms;
}

uint16_t environmentPort(const char* name) {
    std::string value = environment(name);
    return value.empty() ? 0 : static_cast<uint16_t>(std::stoi(value));
}

// The port of an address "http://127.0.0.1:PORT/...".
uint16_t portOf(const std::string& url) {
    size_t colon = url.rfind(':');
    return static_cast<uint16_t>(std::stoi(url.substr(colon + 1)));
}

std::string fileBytes(const std::string& unixPath) {
    std::ifstream in(std::filesystem::path(windowsPath(unixPath)), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Every byte value, over and over.
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 % 256);
    return bytes;
}

telvora::Proxy proxyOf(const std::string& server, const std::string& user,
                       const std::string& password) {
    auto proxy = telvora::parseProxy(server, user, password);
    EXPECT_TRUE(proxy.has_value()) << server;
    return proxy.value_or(telvora::Proxy{});
}

telvora::Proxy chainProxy() {
    const Services& s = Services::get();
    return proxyOf(s.proxy, s.proxyUser, s.proxyPassword);
}

// The time this thread has run, in milliseconds (user and kernel).
ULONGLONG threadCpuMs() {
    FILETIME created, ended, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
    auto ms = [](FILETIME t) {
        return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 10000;
    };
    return ms(kernel) + ms(user);
}

std::string narrow(const std::wstring& text) {
    return utf8(text);
}

// Receives until into holds size bytes; false (and the problem shown) when the connection
// fails first.
::testing::AssertionResult receiveAll(telvora::StreamConnection& connection, std::string& into,
                                      size_t size) {
    ULONGLONG deadline = deadlineIn(10000);
    while (into.size() < size)
        if (!connection.receive(into, deadline))
            return ::testing::AssertionFailure() << "after " << into.size() << " of " << size
                                                 << " bytes: " << narrow(connection.problem());
    return ::testing::AssertionSuccess();
}

class StreamChain : public ChainTest {
  protected:
    void SetUp() override {
        ChainTest::SetUp();
        peerPort = environmentPort("GATEWAY_PEER_PORT");
        tlsPort = environmentPort("GATEWAY_PEER_TLS_PORT");
        untrustedPort = environmentPort("GATEWAY_PEER_UNTRUSTED_TLS_PORT");
        ASSERT_NE(peerPort * tlsPort * untrustedPort, 0) << "run through with-gateway.sh";
        cas = {fileBytes(Services::get().caDer)};
        ASSERT_FALSE(cas[0].empty());
    }

    // The gateway of the test, plain (on its own port) or TLS (stunnel's front of it).
    telvora::StreamAddress gatewayAt(bool tls) const {
        return tls ? telvora::StreamAddress{"localhost", tlsPort, true}
                   : telvora::StreamAddress{"127.0.0.1", peerPort, false};
    }

    uint16_t peerPort = 0, tlsPort = 0, untrustedPort = 0;
    std::vector<std::string> cas; // the test CA, as TELVORA.ini's ca line names it
};

// Plain and TLS, directly and through tinyproxy's tunnel (to a port that is not 443): a block
// larger than a TLS record, then a few bytes, each echoed back whole by the gateway, which
// receives exactly what was sent.
TEST_F(StreamChain, CarriesBytesBothWaysDirectlyAndThroughTheProxy) {
    struct Way {
        const char* what;
        bool tls, throughProxy;
    };
    const Way ways[] = {{"plain, directly", false, false},
                        {"plain, through the proxy", false, true},
                        {"TLS, directly", true, false},
                        {"TLS, through the proxy", true, true}};
    Peer gateway(echo(), peerPort);
    ASSERT_EQ(gateway.port(), peerPort);
    const std::string exchanges[] = {pattern(100000), std::string("\0\x01 bind", 7)};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        const size_t before = gateway.received().size();
        telvora::StreamConnection connection(way.throughProxy ? chainProxy() : telvora::Proxy{},
                                             cas);
        ASSERT_TRUE(connection.open(gatewayAt(way.tls), deadlineIn(10000)))
            << narrow(connection.problem());
        std::string sent;
        for (const std::string& bytes : exchanges) {
            ASSERT_TRUE(connection.send(bytes, deadlineIn(10000))) << narrow(connection.problem());
            std::string back;
            ASSERT_TRUE(receiveAll(connection, back, bytes.size()));
            EXPECT_TRUE(back == bytes) << back.size() << " bytes back of " << bytes.size();
            sent += bytes;
        }
        EXPECT_TRUE(connection.isOpen());
        EXPECT_TRUE(connection.problem().empty()) << narrow(connection.problem());
        EXPECT_TRUE(gateway.received().substr(before) == sent)
            << gateway.received().size() - before << " bytes received of " << sent.size();
    }
}

// Every way a connection is refused or never stands, said as it is; nothing is ever sent on
// it: a certificate that fails the check is refused before any byte of ours goes (the gateway
// behind stunnel receives none).
TEST_F(StreamChain, AConnectionThatCannotStandSaysWhyAndSendsNothing) {
    const Services& s = Services::get();
    Peer refusing(refuseTunnels("HTTP/1.1 403 Forbidden"));
    const std::string refusingProxy = "127.0.0.1:" + std::to_string(refusing.port());
    enum class Via { direct, proxy, wrongPassword, refusingProxy };
    const std::map<Via, telvora::Proxy> proxies = {
        {Via::direct, {}},
        {Via::proxy, chainProxy()},
        {Via::wrongPassword, proxyOf(s.proxy, s.proxyUser, "wrong")},
        {Via::refusingProxy, proxyOf(refusingProxy, "smsdesk", "Px-5417")}};
    struct Refusal {
        const char* what;
        const char* host;
        uint16_t port;
        bool tls;
        Via via;
        ULONGLONG deadlineMs;
        const wchar_t* problem; // what it begins with
        ULONGLONG tookMs;       // 0: as quick as it may be
    };
    const Refusal refusals[] = {
        {"a certificate from another CA", "localhost", untrustedPort, true, Via::direct, 10000,
         L"the gateway's certificate is not signed by the CA that TELVORA.ini names", 0},
        {"a certificate from another CA, through the proxy", "localhost", untrustedPort, true,
         Via::proxy, 10000,
         L"the gateway's certificate is not signed by the CA that TELVORA.ini names", 0},
        {"a certificate for another name", "127.0.0.1", tlsPort, true, Via::direct, 10000,
         L"the gateway's certificate is for another name than 127.0.0.1", 0},
        {"the proxy refuses the password", "127.0.0.1", peerPort, false, Via::wrongPassword, 10000,
         L"the proxy refused the user name or password (401)", 0},
        {"the proxy allows no tunnel to the port", "smsc.example.invalid", 2775, false,
         Via::refusingProxy, 10000, L"the proxy refused a tunnel to port 2775: 403 Forbidden", 0},
        {"nothing listens", "127.0.0.1", portOf(s.downUrl), false, Via::direct, 10000,
         L"no connection: ", 0},
        {"the gateway never answers the TLS hello, before the deadline", "localhost",
         portOf(s.hungUrl), true, Via::direct, 1500, L"the gateway or the proxy took too long",
         1500},
        {"the gateway never answers the TLS hello, for 10 s", "localhost", portOf(s.hungUrl), true,
         Via::direct, 15000, L"no connection within 10 s", 10000},
    };
    Peer gateway(echo(), peerPort);
    ASSERT_EQ(gateway.port(), peerPort);
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        telvora::StreamConnection connection(proxies.at(refusal.via), cas);
        ULONGLONG started = GetTickCount64();
        EXPECT_FALSE(connection.open({refusal.host, refusal.port, refusal.tls},
                                     started + refusal.deadlineMs));
        ULONGLONG took = GetTickCount64() - started;
        EXPECT_TRUE(connection.problem().starts_with(refusal.problem))
            << narrow(connection.problem());
        EXPECT_EQ(connection.problem().find(widened(s.proxyPassword)), std::wstring::npos);
        EXPECT_FALSE(connection.isOpen());
        EXPECT_FALSE(connection.send("bind", deadlineIn(1000)));
        EXPECT_GE(took + 20, refusal.tookMs); // (GetTickCount64 steps)
        EXPECT_LE(took, (refusal.tookMs ? refusal.tookMs : 2000) + marginMs);
    }
    EXPECT_EQ(gateway.received(), "");
    // The refusing proxy was asked once, with the credentials at once.
    const std::string connect = refusing.received();
    EXPECT_TRUE(connect.starts_with("CONNECT smsc.example.invalid:2775 HTTP/1.1\r\n")) << connect;
    EXPECT_NE(connect.find("\r\nProxy-Authorization: Basic "), std::string::npos) << connect;
}

// A gateway that closes the connection after an exchange, or resets it, or a network that
// cuts it: what the gateway sent arrives, then the end, said as what it was. (stunnel never
// passes a reset on: over TLS a relay in front of it cuts the connection.)
TEST_F(StreamChain, AConnectionEndedByTheGatewaySaysHowItEnded) {
    enum class How { closes, resets, isCut };
    struct End {
        const char* what;
        bool tls;
        How how;
        const char* problem;
    };
    const End ends[] = {
        {"plain, closed", false, How::closes, "the gateway closed the connection"},
        {"plain, reset", false, How::resets, "the gateway reset the connection"},
        {"TLS, closed", true, How::closes, "the gateway closed the connection"},
        {"TLS, cut on the way", true, How::isCut, "the gateway reset the connection"},
    };
    for (const End& end : ends) {
        SCOPED_TRACE(end.what);
        Peer gateway(end.how == How::isCut ? echo() : echoOnceThenEnd(end.how == How::resets),
                     peerPort);
        ASSERT_EQ(gateway.port(), peerPort);
        telvora::StreamAddress address = gatewayAt(end.tls);
        auto cut = std::make_shared<std::atomic<bool>>(false);
        std::unique_ptr<Peer> relay;
        if (end.how == How::isCut) {
            relay = std::make_unique<Peer>(relayUntilCut(address.port, cut));
            address.port = relay->port();
        }
        telvora::StreamConnection connection(telvora::Proxy{}, cas);
        ASSERT_TRUE(connection.open(address, deadlineIn(10000))) << narrow(connection.problem());
        ASSERT_TRUE(connection.send("bind", deadlineIn(5000))) << narrow(connection.problem());
        std::string back;
        ASSERT_TRUE(receiveAll(connection, back, 4));
        EXPECT_EQ(back, "bind");
        ASSERT_TRUE(connection.send("unbind", deadlineIn(5000))) << narrow(connection.problem());
        *cut = true; // (when there is a relay)
        EXPECT_TRUE(connection.waitReadable(deadlineIn(10000)));
        EXPECT_FALSE(connection.receive(back, deadlineIn(10000)));
        EXPECT_EQ(narrow(connection.problem()), end.problem);
        EXPECT_EQ(back, "bind");
        EXPECT_FALSE(connection.isOpen());
    }
}

// A session sleeps on the connection until the gateway speaks or its own time is due: the
// wait ends at its time when nothing comes, as soon as the gateway's bytes arrive, and takes
// no processor time meanwhile; a receive fails at its deadline when nothing comes.
TEST_F(StreamChain, WaitsWithoutSpinningUntilTheGatewaySpeaksOrTheTimeIsDue) {
    constexpr ULONGLONG answersAfterMs = 500;
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        Peer gateway(
            [](SOCKET client, Peer& peer) {
                char byte;
                if (recv(client, &byte, 1, 0) != 1)
                    return;
                Sleep(static_cast<DWORD>(answersAfterMs));
                sendAll(client, "late");
                closedWithin(client, peer, 20000);
            },
            peerPort);
        ASSERT_EQ(gateway.port(), peerPort);
        telvora::StreamConnection connection(telvora::Proxy{}, cas);
        ASSERT_TRUE(connection.open(gatewayAt(tls), deadlineIn(10000)))
            << narrow(connection.problem());

        ULONGLONG cpu = threadCpuMs(), started = GetTickCount64();
        EXPECT_FALSE(connection.waitReadable(started + 1000));
        EXPECT_GE(GetTickCount64() - started, 1000u);
        EXPECT_LT(threadCpuMs() - cpu, 100u) << "the wait spun";

        ASSERT_TRUE(connection.send("?", deadlineIn(5000))) << narrow(connection.problem());
        started = GetTickCount64();
        EXPECT_TRUE(connection.waitReadable(started + 20000));
        EXPECT_LT(GetTickCount64() - started, answersAfterMs + marginMs);
        std::string got;
        ASSERT_TRUE(receiveAll(connection, got, 4));
        EXPECT_EQ(got, "late");

        started = GetTickCount64();
        EXPECT_FALSE(connection.receive(got, started + 700));
        EXPECT_GE(GetTickCount64() - started, 700u);
        EXPECT_LT(GetTickCount64() - started, 700 + marginMs);
        EXPECT_EQ(narrow(connection.problem()), "nothing came from the gateway in time");
    }
}

// Each send has its own deadline, also long after the opening's has passed; to a gateway that
// stops reading, a send fails at its deadline, not before and not much after.
TEST_F(StreamChain, ASendEndsAtItsOwnDeadline) {
    constexpr ULONGLONG sendMs = 2000;
    const std::string flood(64 << 20, 'x'); // more than every buffer on the way holds
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        Peer gateway(neverRead(), peerPort);
        ASSERT_EQ(gateway.port(), peerPort);
        telvora::StreamConnection connection(telvora::Proxy{}, cas);
        const ULONGLONG opened = deadlineIn(3000);
        ASSERT_TRUE(connection.open(gatewayAt(tls), opened)) << narrow(connection.problem());
        EXPECT_FALSE(connection.waitReadable(opened + 200)); // the opening's time is over
        EXPECT_TRUE(connection.send("enquire_link", deadlineIn(sendMs)))
            << narrow(connection.problem());

        ULONGLONG started = GetTickCount64();
        EXPECT_FALSE(connection.send(flood, started + sendMs));
        ULONGLONG took = GetTickCount64() - started;
        EXPECT_EQ(narrow(connection.problem()), "the gateway did not take what was sent in time");
        EXPECT_GE(took + 20, sendMs);
        EXPECT_LE(took, sendMs + marginMs);
        EXPECT_FALSE(connection.isOpen());
    }
}

} // namespace
