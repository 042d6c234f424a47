// One send, few connections: every request of a send goes over the connection of its lane,
// kept from one SMS to the next, through the real chain (tinyproxy, stunnel, smsbox) and
// through gateways on loopback that close connections, fall silent, answer late, or show
// another certificate on a new connection. Nothing is sent twice, and About and the history
// say exactly who got how many SMS, and which one may have gone.
#include "telvora/gateways/http_gateway.h"
#include "tests/gateway_chain/chain.h"
#include "tests/gateway_chain/peers.h"
#include "tests/telvora/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <regex>
#include <sstream>
#include <tuple>

using namespace chain;

namespace {

constexpr size_t lanes = telvora::HttpGateway::mostConnections;

// "+40 700 000 002; +40 700 000 003; ..." for count numbers, and the numbers as sent.
std::string typedNumbers(size_t count) {
    std::string field;
    for (size_t i = 0; i < count; ++i)
        field += (i ? "; " : "") + std::string("+40 700 000 0") + std::to_string(10 + i);
    return field;
}
std::string number(size_t i) {
    return "+407000000" + std::to_string(10 + i);
}

// A GSM text of parts SMS (153 septets a part).
std::wstring textOf(size_t parts) {
    return numberedText(parts == 1 ? 100 : 153 * (parts - 1) + 50, L"of a kept connection");
}

// One request as a gateway of the test saw it: the number and the part (1 for a text of one
// SMS).
struct Seen {
    std::string to;
    int part;
    bool operator<(const Seen& other) const {
        return std::tie(to, part) < std::tie(other.to, other.part);
    }
    bool operator==(const Seen&) const = default;
};
void PrintTo(const Seen& seen, std::ostream* out) {
    *out << seen.to << "/" << seen.part;
}

std::vector<Seen> requestsIn(const std::string& received) {
    static const std::regex to(R"(X-Kannel-To: (\+?\d+)\r\n)");
    static const std::regex udh(R"(X-Kannel-UDH: 050003[0-9A-F]{2}[0-9A-F]{2}([0-9A-F]{2})\r\n)");
    std::vector<Seen> seen;
    for (size_t at = received.find("POST "); at != std::string::npos;) {
        size_t next = received.find("POST ", at + 1);
        std::string request = received.substr(at, next == std::string::npos ? next : next - at);
        std::smatch number, part;
        std::regex_search(request, number, to);
        bool ofSeveral = std::regex_search(request, part, udh);
        seen.push_back({number[1], ofSeveral ? std::stoi(part[1], nullptr, 16) : 1});
        at = next;
    }
    return seen;
}

// Every part of every number once: 1 to parts, each of them.
std::vector<Seen> everyPart(size_t numbers, size_t parts) {
    std::vector<Seen> all;
    for (size_t i = 0; i < numbers; ++i)
        for (size_t p = 1; p <= parts; ++p)
            all.push_back({number(i), static_cast<int>(p)});
    return all;
}

std::string ordinal(int n) {
    return std::to_string(n) + (n == 1 ? "st" : n == 2 ? "nd" : n == 3 ? "rd" : "th");
}

std::vector<Seen> sorted(std::vector<Seen> seen) {
    std::sort(seen.begin(), seen.end());
    return seen;
}

// A copy of the library in a folder of its own, its history in a scratch folder, sending with
// the chain's account and following the send to its end.
class Sender {
  public:
    explicit Sender(const std::string& ini) : folder_(L"kept", TELVORA_DLL_PATH) {
        folder_.configure(ini);
        library_ = std::make_unique<telvora_test::LoadedLibrary>(folder_.dll().c_str());
    }
    ~Sender() { library_.reset(); }

    bool ok() const { return library_->ok(); }
    telvora_test::LoadedLibrary& library() { return *library_; }

    // The send's last status, and how long it took (TELVORA_Send to 0 or -1).
    int32_t send(const std::string& destination, const std::wstring& text,
                 const std::string& proxy = "", const std::string& user = "",
                 const std::string& password = "") {
        const Services& s = Services::get();
        library_->setProxy(proxy.c_str(), user.c_str(), password.c_str());
        ULONGLONG started = GetTickCount64();
        library_->send(s.accountUser.c_str(), s.accountPin.c_str(), destination.c_str(),
                       ansi(text).c_str(), api::RequestKind::Send, nullptr);
        int32_t status = 1;
        telvora_test::waitFor(
            [&] {
                status = library_->getSendStat();
                return status == 0 || status == -1;
            },
            40000);
        tookMs_ = GetTickCount64() - started;
        return status;
    }
    ULONGLONG tookMs() const { return tookMs_; }

    // The sender's history, newest line first.
    std::vector<std::string> history() {
        const Services& s = Services::get();
        library_->setProxy("", "", "");
        library_->send(s.accountUser.c_str(), "", "", "", api::RequestKind::FetchHistory, nullptr);
        EXPECT_EQ(library_->waitForEnd(), 0);
        return telvora_test::lines(library_->history());
    }
    // Each number's history line: the note it ends with ("3 SMS", "1 of 3 went; ...").
    std::map<std::string, std::string> notes() {
        static const std::regex line(R"(, to (\+\d+), .*  \[[^\]]*\]  \[([^\]]*)\]$)");
        std::map<std::string, std::string> byNumber;
        for (const std::string& l : history()) {
            std::smatch m;
            if (std::regex_search(l, m, line))
                byNumber[m[1]] = m[2];
            else
                ADD_FAILURE() << "not a send's line: " << l;
        }
        return byNumber;
    }

  private:
    LibraryFolder folder_;
    std::unique_ptr<telvora_test::LoadedLibrary> library_;
    ULONGLONG tookMs_ = 0;
};

std::string iniFor(const std::string& url, const std::string& caLine = "") {
    return "[gateway]\r\nurl = " + url + "\r\n" + caLine;
}

// A gateway of the test's own, over plain http.
std::string iniFor(const Peer& gateway) {
    return iniFor("http://127.0.0.1:" + std::to_string(gateway.port()) + "/cgi-bin/sendsms");
}

std::string caPemLine() {
    return "ca = " + utf8(windowsPath(Services::get().caPem)) + "\r\n";
}

uint16_t portOf(const std::string& url) {
    size_t colon = url.find(':', url.find("//") + 2);
    return static_cast<uint16_t>(std::stoi(url.substr(colon + 1)));
}

uint16_t environmentPort(const char* name) {
    std::string value = environment(name);
    return value.empty() ? 0 : static_cast<uint16_t>(std::stoi(value));
}

class KeptConnection : public ChainTest {};

// Through the real chain: each lane opens one connection (one TCP connection to the proxy, one
// tunnel, one TLS handshake) and sends all its SMS over it; every SMS arrives once and whole.
// A counting relay in front of the proxy (or of smsbox, for plain http without one) sees the
// connections.
TEST_F(KeptConnection, EachLaneSendsAllItsSmsOverOneConnection) {
    const Services& s = Services::get();
    struct Case {
        const char* what;
        bool https; // through the proxy's tunnel to stunnel; else plain http, directly
        size_t numbers, parts;
        int connections;
    };
    const Case cases[] = {
        {"three SMS to one number, https through the proxy", true, 1, 3, 1},
        {"three SMS to three numbers, https through the proxy", true, 3, 3, 3},
        {"three SMS to eight numbers, https through the proxy", true, 8, 3,
         static_cast<int>(lanes)},
        {"three SMS to one number, plain http", false, 1, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        telvora_test::ScratchHome home;
        Peer relay(relayTo(c.https ? s.proxyPort() : portOf(s.sendsmsUrl)));
        const std::string via = "127.0.0.1:" + std::to_string(relay.port());
        Sender sender(c.https ? iniFor(s.httpsUrl, caPemLine())
                              : iniFor("http://" + via + "/cgi-bin/sendsms"));
        ASSERT_TRUE(sender.ok());
        const std::wstring text = textOf(c.parts);
        size_t before = received().size();
        int32_t status =
            c.https ? sender.send(typedNumbers(c.numbers), text, via, s.proxyUser, s.proxyPassword)
                    : sender.send(typedNumbers(c.numbers), text);
        EXPECT_EQ(status, 0) << utf8(telvora_test::aboutOf(sender.library()));
        EXPECT_EQ(relay.connections(), c.connections);

        std::vector<std::string> to;
        for (const Delivered& message : receivedSince(before)) {
            to.push_back(message.to);
            EXPECT_EQ(message.text, text) << utf8(message.text);
        }
        std::vector<std::string> expected;
        for (size_t i = 0; i < c.numbers; ++i)
            expected.push_back(number(i));
        std::sort(to.begin(), to.end());
        EXPECT_EQ(to, expected);
    }
}

// A gateway that closes connections: after every answer, saying so (Connection: close), or
// after every second one without a word (that answer has no length: its end is the
// connection's end). The send goes on over new connections, nothing goes twice, and it ends 0.
// (A gateway that closes a kept connection just as the next request is on its way leaves that
// request in doubt: see AnSmsThatGotNoAnswerIsNotSentAgain.)
TEST_F(KeptConnection, AGatewayThatClosesIsReachedAgainOverANewConnection) {
    struct Case {
        const char* what;
        int answersAConnection; // the gateway closes after so many
        bool saysSo;            // Connection: close in the last answer
        int connections;        // for three SMS to two numbers (a lane each)
    };
    const Case cases[] = {
        {"Connection: close after each answer", 1, true, 6},
        {"closed after every second answer", 2, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Peer gateway([&](SOCKET client, Peer& peer) {
            const std::string accepted = "0: Accepted for delivery";
            for (int answered = 1; readRequest(client, peer); ++answered) {
                if (answered < c.answersAConnection) {
                    sendAnswer(client, "HTTP/1.1 202 Accepted", accepted);
                } else if (c.saysSo) {
                    sendAnswer(client, "HTTP/1.1 202 Accepted", accepted, "Connection: close\r\n");
                    return;
                } else {
                    sendAll(client,
                            "HTTP/1.1 202 Accepted\r\nContent-Type: text/plain\r\n\r\n" + accepted);
                    return;
                }
            }
        });
        ASSERT_NE(gateway.port(), 0);
        telvora_test::ScratchHome home;
        Sender sender(iniFor(gateway));
        ASSERT_TRUE(sender.ok());
        EXPECT_EQ(sender.send(typedNumbers(2), textOf(3)), 0);
        auto seen = requestsIn(gateway.received());
        EXPECT_EQ(sorted(seen), everyPart(2, 3));
        EXPECT_EQ(gateway.connections(), c.connections);
        auto notes = sender.notes();
        EXPECT_EQ(notes,
                  (std::map<std::string, std::string>{{number(0), "3 SMS"}, {number(1), "3 SMS"}}));
    }
}

// What the closing gateway (closing_gateway.py) took for one case, by its token: each request's
// number and part, and how many requests each of its connections carried.
struct Taken {
    std::vector<Seen> requests;
    std::map<int, int> byConnection;
};
Taken takenBy(const std::string& token) {
    std::ifstream log(std::filesystem::path(windowsPath(environment("GATEWAY_CLOSING_LOG"))));
    Taken taken;
    std::string line;
    while (std::getline(log, line)) {
        std::istringstream fields(line);
        std::string which;
        Seen seen;
        int connection = 0;
        if (fields >> which >> seen.to >> seen.part >> connection && which == token) {
            taken.requests.push_back(seen);
            ++taken.byConnection[connection];
        }
    }
    return taken;
}

// A gateway that keeps the connection (no "Connection: close", answers of known length) and
// closes it at once after an answer: a FIN, TLS's close_notify then a FIN, or a reset, over
// http and https, directly and through the proxy's tunnel. The next request finds the
// connection closed before it goes, and goes on a new one: status 0, every part to every
// number once, and a connection that stands is still used for the next request. (libcurl alone
// sees the close of a plain TCP connection, not of one under Schannel's TLS: the request went
// on the dead one, got no answer, and counted as may have gone.)
// Through the proxy, the tunnel ends with the proxy's own FIN, whatever the gateway sent: right
// after the answer when the gateway's FIN came with it (fin, close_notify). A reset comes a
// moment after the answer, and the proxy may pass the answer on before it sees the reset; the
// next request may then be on its way before the close, as in AnSmsThatGotNoAnswerIsNotSentAgain.
// Plain http through this proxy keeps no connection: it closes after each answer, saying so.
TEST_F(KeptConnection, AConnectionClosedAfterAnAnswerIsFoundClosedBeforeTheNextRequest) {
    const Services& s = Services::get();
    const uint16_t httpPort = environmentPort("GATEWAY_CLOSING_PORT");
    const uint16_t httpsPort = environmentPort("GATEWAY_CLOSING_TLS_PORT");
    ASSERT_NE(httpPort * httpsPort, 0) << "run through with-gateway.sh";
    struct Road {
        bool https, proxy;
        const char* how; // closing_gateway.py's: fin, close_notify, rst
    };
    const Road roads[] = {
        {false, false, "fin"},         {false, false, "rst"}, {true, false, "fin"},
        {true, false, "close_notify"}, {true, false, "rst"},  {true, true, "fin"},
        {true, true, "close_notify"},
    };
    struct Case {
        Road road;
        int after; // the gateway closes a connection after so many answers
        size_t numbers;
    };
    std::vector<Case> cases;
    for (const Road& road : roads)
        for (int after : {1, 2})
            for (size_t numbers : {1, 8})
                cases.push_back({road, after, numbers});
    constexpr size_t parts = 3;
    static int tokens = 0;
    for (const Case& c : cases) {
        const std::string token = "case" + std::to_string(++tokens);
        const Road& r = c.road;
        SCOPED_TRACE(std::string(r.https ? "https" : "http") +
                     (r.proxy ? " through the proxy" : "") + ", " + r.how + " after answer " +
                     std::to_string(c.after) + ", " + std::to_string(c.numbers) + " numbers (" +
                     token + ")");
        const std::string url = (r.https ? "https://localhost:" + std::to_string(httpsPort)
                                         : "http://127.0.0.1:" + std::to_string(httpPort)) +
                                "/close-after/" + std::to_string(c.after) + "/" + r.how + "/" +
                                token;
        telvora_test::ScratchHome home;
        Sender sender(iniFor(url, r.https ? caPemLine() : ""));
        ASSERT_TRUE(sender.ok());
        int32_t status = r.proxy ? sender.send(typedNumbers(c.numbers), textOf(parts), s.proxy,
                                               s.proxyUser, s.proxyPassword)
                                 : sender.send(typedNumbers(c.numbers), textOf(parts));
        EXPECT_EQ(status, 0) << utf8(telvora_test::aboutOf(sender.library()));

        Taken taken = takenBy(token);
        EXPECT_EQ(sorted(taken.requests), everyPart(c.numbers, parts));
        // Every connection carried as many requests as the gateway allows, but a lane's last.
        size_t shortConnections = 0;
        for (auto [connection, requests] : taken.byConnection)
            shortConnections += requests < c.after;
        EXPECT_LE(shortConnections, std::min(c.numbers, lanes));
        std::map<std::string, std::string> expected;
        for (size_t i = 0; i < c.numbers; ++i)
            expected[number(i)] = std::to_string(parts) + " SMS";
        EXPECT_EQ(sender.notes(), expected);
    }
}

// A gateway that reads the second SMS on a kept connection and closes it without an answer:
// that SMS may have gone, and it is not sent again (libcurl on its own would send it again on
// a new connection, where this gateway would take it). The send ends -1; About and the history
// say that the first went and the second may have.
TEST_F(KeptConnection, AnSmsThatGotNoAnswerIsNotSentAgain) {
    std::atomic<int> connections{0};
    Peer gateway([&](SOCKET client, Peer& peer) {
        bool first = ++connections == 1;
        for (int request = 1; readRequest(client, peer); ++request) {
            if (first && request == 2)
                return; // read, and closed without a word
            sendAnswer(client, "HTTP/1.1 202 Accepted", "0: Accepted for delivery");
        }
    });
    ASSERT_NE(gateway.port(), 0);
    telvora_test::ScratchHome home;
    Sender sender(iniFor(gateway));
    ASSERT_TRUE(sender.ok());
    EXPECT_EQ(sender.send(typedNumbers(1), textOf(3)), -1);

    auto seen = requestsIn(gateway.received());
    EXPECT_EQ(seen, (std::vector<Seen>{{number(0), 1}, {number(0), 2}}));
    std::wstring about = telvora_test::aboutOf(sender.library());
    EXPECT_NE(about.find(L"the connection closed before the gateway answered (1 of 3 went; the "
                         L"2nd may have gone)"),
              std::wstring::npos)
        << utf8(about);
    auto lines = sender.history();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(", to " + number(0) + ", " + ansi(textOf(3)) +
                            "  [0: Accepted for delivery]  [1 of 3 went; the 2nd may have gone]"),
              std::string::npos)
        << lines[0];
}

// The deadline with every lane busy: a gateway that answers each request after 3 s, ten SMS to
// eight numbers. The send ends -1 within its 30 s; nothing went twice; for each number, About
// and the history say exactly what the gateway received: the SMS it answered went, the one it
// had not answered by the deadline may have gone, and a number it received nothing for got
// nothing.
TEST_F(KeptConnection, AtTheDeadlineEveryLaneSaysWhatMayHaveGone) {
    Peer gateway([](SOCKET client, Peer& peer) {
        while (readRequest(client, peer)) {
            if (closedWithin(client, peer, 3000) || peer.stopping())
                return;
            sendAnswer(client, "HTTP/1.1 202 Accepted", "0: Accepted for delivery");
        }
    });
    ASSERT_NE(gateway.port(), 0);
    telvora_test::ScratchHome home;
    Sender sender(iniFor(gateway));
    ASSERT_TRUE(sender.ok());
    constexpr size_t numbers = 8, parts = 10;
    EXPECT_EQ(sender.send(typedNumbers(numbers), textOf(parts)), -1);
    EXPECT_LE(sender.tookMs(), 31000u);
    EXPECT_EQ(gateway.connections(), static_cast<int>(lanes));

    // What the gateway received: each number's first SMS, in order, each once.
    auto seen = requestsIn(gateway.received());
    std::map<std::string, int> receivedFor;
    for (const Seen& s : seen)
        EXPECT_EQ(s.part, ++receivedFor[s.to]) << "out of order or twice: ";

    std::wstring about = telvora_test::aboutOf(sender.library());
    auto notes = sender.notes();
    for (size_t i = 0; i < numbers; ++i) {
        SCOPED_TRACE(number(i));
        const int got = receivedFor[number(i)];
        if (got == 0) {
            EXPECT_EQ(notes.count(number(i)), 0u) << notes[number(i)];
            continue;
        }
        // Either every SMS it received was answered in time, or the last one was not.
        const std::string answered = std::to_string(got) + " of 10 SMS went";
        const std::string inDoubt =
            std::to_string(got - 1) + " of 10 went; the " + ordinal(got) + " may have gone";
        ASSERT_EQ(notes.count(number(i)), 1u);
        const std::string& note = notes[number(i)];
        EXPECT_TRUE(note == answered || note == inDoubt) << note;
        std::wstring inAbout =
            widened(number(i) + " (" +
                    (note == answered ? std::to_string(got) + " of 10 parts" : note) + ")");
        EXPECT_NE(about.find(inAbout), std::wstring::npos) << utf8(inAbout) << "\n" << utf8(about);
    }
    EXPECT_NE(about.find(L"Sent to: none."), std::wstring::npos) << utf8(about);
    EXPECT_NE(about.find(L"Not known to have gone to: "), std::wstring::npos) << utf8(about);
}

// Every connection of a send has its certificate checked before its first request: a second
// connection (the gateway closed the first after its answer) that meets a certificate from
// another CA is refused, and nothing is sent on it. The gateway of the test sits behind
// stunnel; a relay sends each connection to one of stunnel's fronts.
TEST_F(KeptConnection, EveryNewConnectionHasItsCertificateChecked) {
    const uint16_t peerPort = environmentPort("GATEWAY_PEER_PORT");
    const uint16_t trusted = environmentPort("GATEWAY_PEER_TLS_PORT");
    const uint16_t untrusted = environmentPort("GATEWAY_PEER_UNTRUSTED_TLS_PORT");
    ASSERT_NE(peerPort * trusted * untrusted, 0) << "run through with-gateway.sh";
    struct Case {
        const char* what;
        std::vector<uint16_t> fronts; // by connection
        int32_t status;
        std::vector<Seen> requests;
        int connections;
        std::string note;
        std::wstring about;
    };
    const Case cases[] = {
        {"the same certificate on every connection",
         {trusted},
         0,
         everyPart(1, 3),
         3,
         "3 SMS",
         L""},
        {"another CA's certificate on the second connection",
         {trusted, untrusted},
         -1,
         {{number(0), 1}},
         2,
         "1 of 3 SMS went",
         L"the gateway's certificate is not signed by the CA that TELVORA.ini names (1 of 3 "
         L"parts went)"},
    };
    Peer gateway(
        [](SOCKET client, Peer& peer) {
            if (readRequest(client, peer))
                sendAnswer(client, "HTTP/1.1 202 Accepted", "0: Accepted for delivery",
                           "Connection: close\r\n");
        },
        peerPort);
    ASSERT_EQ(gateway.port(), peerPort);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = gateway.received().size();
        Peer relay(relayToEach(c.fronts));
        telvora_test::ScratchHome home;
        Sender sender(
            iniFor("https://localhost:" + std::to_string(relay.port()) + "/send", caPemLine()));
        ASSERT_TRUE(sender.ok());
        EXPECT_EQ(sender.send(typedNumbers(1), textOf(3)), c.status);
        auto seen = requestsIn(gateway.received().substr(before));
        EXPECT_EQ(seen, c.requests);
        EXPECT_EQ(relay.connections(), c.connections);
        if (!c.about.empty()) {
            std::wstring about = telvora_test::aboutOf(sender.library());
            EXPECT_NE(about.find(c.about), std::wstring::npos) << utf8(about);
        }
        EXPECT_EQ(sender.notes(), (std::map<std::string, std::string>{{number(0), c.note}}));
    }
}

} // namespace
