// TELVORA.dll over https: smsbox behind stunnel, with certificates that with-gateway.sh made
// from a test CA, reached directly and through tinyproxy with Basic authorization, the CA
// named by TELVORA.ini's ca line. A relay in front of the proxy records what the proxy
// receives. Hostile gateways on loopback answer too slowly, endlessly or in pieces: none may
// hold a transaction past its 30 s.
#include "tests/gateway_chain/chain.h"
#include "tests/gateway_chain/peers.h"
#include "tests/telvora/harness.h"

#include <gtest/gtest.h>
#include <wincrypt.h>

#include <memory>
#include <regex>
#include <set>

using namespace chain;

namespace {

constexpr const char* destination = "+40 700 000 004";
// The transaction's limit, and what the test allows on top for polling and a busy machine.
constexpr ULONGLONG limitMs = 30000;
constexpr ULONGLONG marginMs = 1000;

struct Outcome {
    std::vector<int32_t> statuses; // every status seen, once per change
    ULONGLONG endedAt = 0;         // GetTickCount64() when 0 or -1 was first seen
    ULONGLONG tookMs = 0;
};

// A library of its own (a copy in a folder of its own, with its TELVORA.ini), following one
// send from TELVORA_Send to its last status.
class Sender {
  public:
    Sender(const std::string& ini, const std::wstring& label = L"https")
        : folder_(label, TELVORA_DLL_PATH) {
        folder_.configure(ini);
        library_ = std::make_unique<telvora_test::LoadedLibrary>(folder_.dll().c_str());
    }
    ~Sender() { library_.reset(); } // before the folder goes

    bool ok() const { return library_->ok(); }
    const LibraryFolder& folder() const { return folder_; }
    telvora_test::LoadedLibrary& library() { return *library_; }

    void start(const std::string& proxy, const std::string& user, const std::string& password,
               const std::string& pin, const std::wstring& text) {
        const Services& s = Services::get();
        library_->setProxy(proxy.c_str(), user.c_str(), password.c_str());
        started_ = GetTickCount64();
        library_->send(s.accountUser.c_str(), pin.c_str(), destination, ansi(text).c_str(),
                       api::RequestKind::Send, nullptr);
    }
    // True once the send has ended (0 or -1).
    bool poll() {
        int32_t now = library_->getSendStat();
        if (outcome_.statuses.empty() || outcome_.statuses.back() != now)
            outcome_.statuses.push_back(now);
        if ((now == 0 || now == -1) && outcome_.endedAt == 0) {
            outcome_.endedAt = GetTickCount64();
            outcome_.tookMs = outcome_.endedAt - started_;
        }
        return outcome_.endedAt != 0;
    }
    const Outcome& outcome() const { return outcome_; }

    Outcome send(const std::string& proxy, const std::string& user, const std::string& password,
                 const std::string& pin, const std::wstring& text) {
        start(proxy, user, password, pin, text);
        telvora_test::waitFor([&] { return poll(); }, 40000);
        return outcome_;
    }

  private:
    LibraryFolder folder_;
    std::unique_ptr<telvora_test::LoadedLibrary> library_;
    ULONGLONG started_ = 0;
    Outcome outcome_;
};

std::string iniFor(const std::string& url, const std::string& caLine) {
    return "[gateway]\r\nurl = " + url + "\r\n" + caLine;
}

std::string caLineFor(const std::string& file) {
    return "ca = " + utf8(windowsPath(file)) + "\r\n";
}

std::string caPemLine() {
    return caLineFor(Services::get().caPem);
}

std::string headOf(const std::string& capture) {
    return capture.substr(0, capture.find("\r\n\r\n"));
}

// The names of a request head's header lines.
std::set<std::string> headerNames(const std::string& head) {
    std::set<std::string> names;
    size_t at = head.find("\r\n");
    while (at != std::string::npos) {
        size_t end = head.find("\r\n", at + 2);
        std::string line = head.substr(at + 2, end == std::string::npos ? end : end - at - 2);
        names.insert(line.substr(0, line.find(':')));
        at = end;
    }
    return names;
}

// The user name and password of a Basic Proxy-Authorization in a request head, decoded.
std::string proxyCredentials(const std::string& head) {
    const std::string mark = "Proxy-Authorization: Basic ";
    size_t at = head.find(mark);
    if (at == std::string::npos)
        return "(no Proxy-Authorization)";
    std::string encoded = head.substr(at + mark.size());
    encoded = encoded.substr(0, encoded.find("\r\n"));
    DWORD size = 0;
    CryptStringToBinaryA(encoded.c_str(), 0, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr);
    std::string decoded(size, '\0');
    CryptStringToBinaryA(encoded.c_str(), 0, CRYPT_STRING_BASE64,
                         reinterpret_cast<BYTE*>(decoded.data()), &size, nullptr, nullptr);
    decoded.resize(size);
    return decoded;
}

// What stunnel passed on to smsbox, connection by connection, as its log says it.
std::vector<int> bytesPassedOn(const std::string& stunnelLog) {
    std::vector<int> counts;
    static const std::regex closed(R"((\d+) byte\(s\) sent to socket)");
    for (std::sregex_iterator it(stunnelLog.begin(), stunnelLog.end(), closed), end; it != end;
         ++it)
        counts.push_back(std::stoi((*it)[1]));
    return counts;
}

class HttpsChain : public ChainTest {};

// Directly; through tinyproxy (with its password, or a wrong one); through a proxy of the
// test's own that tunnels any host name to the gateway.
enum class Route { Direct, Proxy, ProxyWrongPassword, Tunnel };
// The ca line: none, the test CA (PEM, or DER beside the library), a file that is not there,
// a bundle of another CA and the test CA, a bundle of the own chain's intermediate and root,
// one of with-gateway.sh's certificates (caFile).
enum class Ca { None, Pem, DerBesideTheLibrary, Missing, Bundle, OwnBundle, File };
// How far the send gets: delivered; refused by the library after the TLS handshake, before
// any byte of the request; or never at the gateway at all.
enum class Reach { Delivered, RefusedAtTheCertificate, NeverAtTheGateway };

struct Case {
    const char* what;
    std::string url;
    Ca ca;
    Route route;
    Reach reach;
    const wchar_t* aboutSays;     // for a failed send: the reason the about display gives
    const char* caFile = nullptr; // Ca::File: the file in with-gateway.sh's certificates
    // The host that the proxy's tunnel goes to, when the address writes it otherwise (an
    // international name, which goes in its ASCII form); empty: the address's own.
    std::string tunnelHost = {};
};

// The port in an address ("https://host:PORT/...").
uint16_t portOf(const std::string& url) {
    size_t hostEnd = url.find('/', 8);
    return static_cast<uint16_t>(std::stoi(url.substr(url.rfind(':', hostEnd) + 1)));
}

const wchar_t notTheCa[] =
    L"the gateway's certificate is not signed by the CA that TELVORA.ini names";

// One send of the table's case, and everything that must come out of it.
void sendAndCheck(const Case& c) {
    const Services& s = Services::get();
    SCOPED_TRACE(c.what);
    telvora_test::ScratchHome home;
    std::string caLine = c.ca == Ca::Pem                   ? caPemLine()
                         : c.ca == Ca::DerBesideTheLibrary ? "ca = ca.der\r\n"
                         : c.ca == Ca::Missing             ? "ca = missing-ca.pem\r\n"
                         : c.ca == Ca::Bundle              ? caLineFor(s.caBundlePem)
                         : c.ca == Ca::OwnBundle           ? caLineFor(s.ownBundlePem)
                         : c.ca == Ca::File                ? caLineFor(s.certs + "/" + c.caFile)
                                                           : "";
    Sender sender(iniFor(c.url, caLine));
    ASSERT_TRUE(sender.ok());
    if (c.ca == Ca::DerBesideTheLibrary)
        std::filesystem::copy_file(windowsPath(s.caDer), sender.folder().path() / L"ca.der");
    const bool tunnel = c.route == Route::Tunnel;
    Peer relay(tunnel ? tunnelTo(portOf(c.url)) : relayTo(s.proxyPort()));
    std::string proxy = c.route == Route::Direct ? "" : "127.0.0.1:" + std::to_string(relay.port());
    const bool authorized = c.route == Route::Proxy || c.route == Route::ProxyWrongPassword;
    std::string password =
        c.route == Route::ProxyWrongPassword ? "not-" + s.proxyPassword : s.proxyPassword;
    size_t before = received().size();
    Logs logs;

    Outcome outcome = sender.send(proxy, authorized ? s.proxyUser : "", authorized ? password : "",
                                  s.accountPin, L"über https");
    const bool delivered = c.reach == Reach::Delivered;
    ASSERT_FALSE(outcome.statuses.empty());
    EXPECT_EQ(outcome.statuses.back(), delivered ? 0 : -1);
    EXPECT_LT(outcome.tookMs, limitMs);
    std::wstring about = telvora_test::aboutOf(sender.library());
    if (!delivered) {
        EXPECT_NE(about.find(c.aboutSays), std::wstring::npos) << utf8(about);
    }

    // What reached the gateway: stunnel logs each connection's end with what it passed
    // on to smsbox; smsbox logs every request it gets.
    if (c.reach != Reach::NeverAtTheGateway) {
        EXPECT_TRUE(telvora_test::waitFor(
            [&] { return !bytesPassedOn(logs.written()["stunnel.log"]).empty(); }, 5000));
    }
    auto written = logs.written();
    std::vector<int> passedOn = bytesPassedOn(written["stunnel.log"]);
    bool requestAtSmsbox = written["smsbox.log"].find("cgi-bin/sendsms") != std::string::npos;
    if (delivered) {
        EXPECT_TRUE(requestAtSmsbox);
    } else {
        EXPECT_FALSE(requestAtSmsbox) << written["smsbox.log"];
        for (int bytes : passedOn)
            EXPECT_EQ(bytes, 0) << "stunnel passed part of the request on";
    }
    for (auto& [name, text] : written) {
        EXPECT_EQ(text.find(s.accountPin), std::string::npos) << name << " holds the PIN";
        EXPECT_EQ(text.find(s.proxyPassword), std::string::npos) << name << " holds a password";
        if (name.starts_with("tinyproxy")) {
            EXPECT_EQ(text.find("X-Kannel-"), std::string::npos) << name;
        }
    }

    // What the proxy received: the tunnel's request, holding the target and the proxy's
    // own authorization and nothing else; then only encrypted bytes.
    std::string capture = relay.received();
    if (c.route == Route::Direct) {
        EXPECT_TRUE(capture.empty());
    } else {
        EXPECT_EQ(relay.connections(), 1) << "a refusal was tried again";
        EXPECT_EQ(capture.find(s.accountPin), std::string::npos) << "the proxy saw the PIN";
        EXPECT_EQ(capture.find("X-Kannel-"), std::string::npos) << headOf(capture);
        std::string head = headOf(capture);
        std::string target = c.url.substr(8, c.url.find('/', 8) - 8);
        if (!c.tunnelHost.empty())
            target = c.tunnelHost + target.substr(target.rfind(':'));
        EXPECT_TRUE(head.starts_with("CONNECT " + target + " HTTP/1.1\r\n")) << head;
        const std::set<std::string> names =
            tunnel ? std::set<std::string>{"Host"}
                   : std::set<std::string>{"Host", "Proxy-Authorization"};
        EXPECT_EQ(headerNames(head), names) << head;
    }

    auto arrived = receivedSince(before);
    if (delivered) {
        ASSERT_EQ(arrived.size(), 1u);
        EXPECT_EQ(arrived[0], (Delivered{s.accountUser, "+40700000004", L"über https"}));
    } else {
        EXPECT_TRUE(arrived.empty()) << utf8(arrived[0].text);
    }
}

TEST_F(HttpsChain, SendsOverHttpsOnlyToACertificateThatPassesTheCheck) {
    const Services& s = Services::get();
    const std::wstring otherName = L"the gateway's certificate is for another name than localhost";
    auto urlOf = [&](const char* file) {
        return "https://localhost:" + std::to_string(s.tlsPorts.at(file)) + "/cgi-bin/sendsms";
    };
    const std::string clientOnlyUrl = urlOf("client-only");
    const wchar_t nameConstraints[] = L"the CA's name constraints do not allow the gateway's name";
    const Case cases[] = {
        {"direct, the CA as PEM", s.httpsUrl, Ca::Pem, Route::Direct, Reach::Delivered, nullptr},
        {"through the proxy, the CA as DER beside the library", s.httpsUrl, Ca::DerBesideTheLibrary,
         Route::Proxy, Reach::Delivered, nullptr},
        {"through the proxy, a wrong proxy password", s.httpsUrl, Ca::Pem,
         Route::ProxyWrongPassword, Reach::NeverAtTheGateway,
         L"the proxy refused the user name or password ("},
        {"a certificate for another name", s.httpsOtherNameUrl, Ca::Pem, Route::Direct,
         Reach::RefusedAtTheCertificate, otherName.c_str()},
        {"a certificate for another name, through the proxy", s.httpsOtherNameUrl, Ca::Pem,
         Route::Proxy, Reach::RefusedAtTheCertificate, otherName.c_str()},
        {"an expired certificate", s.httpsExpiredUrl, Ca::Pem, Route::Direct,
         Reach::RefusedAtTheCertificate, L"the gateway's certificate has expired"},
        {"a certificate from another CA", s.httpsUntrustedUrl, Ca::Pem, Route::Direct,
         Reach::RefusedAtTheCertificate, notTheCa},
        {"a certificate meant for a client only", clientOnlyUrl, Ca::Pem, Route::Direct,
         Reach::RefusedAtTheCertificate, L"the gateway's certificate is not meant for a server"},
        // A CA that may vouch for some names only: for the names it may, and for another (curl
        // --cacert decides each the same).
        {"a CA for names under allowed.test only, a certificate for gw.allowed.test",
         "https://gw.allowed.test:" + std::to_string(s.tlsPorts.at("constrained-allowed")) +
             "/cgi-bin/sendsms",
         Ca::File, Route::Tunnel, Reach::Delivered, nullptr, "constrained-ca.pem"},
        {"a CA for names under allowed.test only, a certificate for localhost",
         urlOf("constrained-localhost"), Ca::File, Route::Direct, Reach::RefusedAtTheCertificate,
         nameConstraints, "constrained-ca.pem"},
        {"a CA for names under allowed.test only, through the proxy",
         urlOf("constrained-localhost"), Ca::File, Route::Proxy, Reach::RefusedAtTheCertificate,
         nameConstraints, "constrained-ca.pem"},
        {"a CA for any name but localhost, a certificate for localhost",
         urlOf("excluded-localhost"), Ca::File, Route::Direct, Reach::RefusedAtTheCertificate,
         nameConstraints, "excluding-ca.pem"},
        // Refused by the system's TLS in the handshake (Windows) or by the library's own check
        // (Wine's TLS leaves the check to its caller), each in its own words.
        {"no ca line: the system's roots do not hold the test CA", s.httpsUrl, Ca::None,
         Route::Direct, Reach::RefusedAtTheCertificate, L"the gateway's certificate "},
        {"a ca file that is not there", s.httpsUrl, Ca::Missing, Route::Direct,
         Reach::NeverAtTheGateway,
         L"TELVORA.ini, line 3: the ca file missing-ca.pem cannot be read"},
    };
    for (const Case& c : cases)
        sendAndCheck(c);
}

// A certificate that TELVORA.ini names is trusted as that very certificate, and each
// certificate of a bundle is, wherever it stands in the chain that the server sends (a root,
// an intermediate, the server's own certificate), with every certificate below it checked: a
// forgery with its name and serial number on another key is not.
TEST_F(HttpsChain, TrustsTheNamedCaItselfNotItsNameAndSerial) {
    const Services& s = Services::get();
    auto urlOf = [&](const char* file) {
        return "https://localhost:" + std::to_string(s.tlsPorts.at(file)) + "/cgi-bin/sendsms";
    };
    const Case cases[] = {
        // The test CA's name and serial number are public; its key is not.
        {"a forged CA: the test CA's name and serial on another key, sent as the root",
         s.httpsForgedRootUrl, Ca::Pem, Route::Direct, Reach::RefusedAtTheCertificate, notTheCa},
        {"a forged CA, through the proxy", s.httpsForgedRootUrl, Ca::Pem, Route::Proxy,
         Reach::RefusedAtTheCertificate, notTheCa},
        {"one self-signed certificate with the test CA's name and serial", s.httpsForgedSelfUrl,
         Ca::Pem, Route::Direct, Reach::RefusedAtTheCertificate, notTheCa},
        {"a whole chain ending in a root of its own", s.httpsOwnChainUrl, Ca::Pem, Route::Direct,
         Reach::RefusedAtTheCertificate, notTheCa},
        // Each certificate of a bundle is a CA to trust, not only the first.
        {"a bundle: another CA, then the test CA", s.httpsUrl, Ca::Bundle, Route::Direct,
         Reach::Delivered, nullptr},
        {"a bundle of the own chain's intermediate and root", s.httpsOwnChainUrl, Ca::OwnBundle,
         Route::Direct, Reach::Delivered, nullptr},
        {"a bundle of another CA and the test CA, for a forged CA", s.httpsForgedRootUrl,
         Ca::Bundle, Route::Direct, Reach::RefusedAtTheCertificate, notTheCa},
        // Any certificate of the chain may be the one named (curl --cacert accepts these too).
        {"the own chain's intermediate named", s.httpsOwnChainUrl, Ca::File, Route::Direct,
         Reach::Delivered, nullptr, "own-intermediate.pem"},
        {"the own chain's intermediate named, through the proxy", s.httpsOwnChainUrl, Ca::File,
         Route::Proxy, Reach::Delivered, nullptr, "own-intermediate.pem"},
        {"the own chain's server certificate named", s.httpsOwnChainUrl, Ca::File, Route::Direct,
         Reach::Delivered, nullptr, "own-leaf.pem"},
        {"the server's only certificate named", s.httpsUrl, Ca::File, Route::Direct,
         Reach::Delivered, nullptr, "localhost.pem"},
        // Below the named certificate, everything is checked; beside it, nothing is trusted.
        {"the intermediate named, a forgery of it sent (name, serial, key id; another key)",
         urlOf("forged-intermediate-chain"), Ca::File, Route::Direct,
         Reach::RefusedAtTheCertificate, notTheCa, "own-intermediate.pem"},
        {"the intermediate named, a certificate that names it as issuer but is not signed by it",
         urlOf("not-signed-leaf-chain"), Ca::File, Route::Direct, Reach::RefusedAtTheCertificate,
         L"a signature in the gateway's certificate chain is not valid", "own-intermediate.pem"},
        {"a server certificate named, a certificate that it issued (it is no CA)",
         urlOf("issued-by-leaf-chain"), Ca::File, Route::Direct, Reach::RefusedAtTheCertificate,
         L"the gateway's certificate chain is not valid", "localhost.pem"},
        {"a server certificate named, another one of the same CA for the same name",
         urlOf("name-dns-localhost"), Ca::File, Route::Direct, Reach::RefusedAtTheCertificate,
         notTheCa, "localhost.pem"},
        {"the intermediate named, a certificate below it meant for a client only",
         urlOf("own-client-chain"), Ca::File, Route::Direct, Reach::RefusedAtTheCertificate,
         L"the gateway's certificate is not meant for a server", "own-intermediate.pem"},
        {"a server certificate named, for another name than the address's", s.httpsOtherNameUrl,
         Ca::File, Route::Direct, Reach::RefusedAtTheCertificate,
         L"the gateway's certificate is for another name than localhost", "other-name.pem"},
    };
    for (const Case& c : cases)
        sendAndCheck(c);
}

// The host name check, against servers that show certificates of the test CA for the names of
// with-gateway.sh's table, reached as 127.0.0.1, localhost, ::1, and as names that resolve
// nowhere through a proxy that tunnels them to the server. Beside each case, what
// `curl --cacert` (7.88, OpenSSL) does with the same server: it accepts or refuses (exit 60).
TEST_F(HttpsChain, ChecksTheHostNameOfTheAddress) {
    const Services& s = Services::get();
    struct Row {
        const char* certificate; // its names: with-gateway.sh's name_certs
        const char* host;        // UTF-8
        bool delivered;
        const char* curl;
        const char* asciiHost = nullptr; // an international name's ASCII form
    };
    const Row rows[] = {
        // An address: only an IP address entry of the same bytes.
        {"ip-127.0.0.1", "127.0.0.1", true, "accepts"},
        {"ip-127.0.0.1-cn-localhost", "127.0.0.1", true, "accepts"},
        {"ip-127.0.0.2", "127.0.0.1", false, "refuses"},
        {"dns-localhost", "127.0.0.1", false, "refuses"},
        {"dns-127.0.0.1", "127.0.0.1", false, "refuses"},
        {"cn-127.0.0.1", "127.0.0.1", false, "accepts: it compares the common name as text"},
        {"cn-localhost", "127.0.0.1", false, "refuses"},
        {"dns-wildcard-0.0.1", "127.0.0.1", false, "refuses"},
        {"cn-wildcard-0.0.1", "127.0.0.1", false, "refuses"},
        {"dns-wildcard-1", "127.0.0.1", false, "refuses"},
        {"dns-127.0.0.wildcard", "127.0.0.1", false, "refuses"},
        {"ip-::1", "127.0.0.1", false, "refuses"},
        {"ip-::1", "[::1]", true, "accepts"},
        {"ip-127.0.0.1", "[::1]", false, "refuses"},
        // A name: a DNS entry; the common name only when there is no DNS or IP address entry.
        {"dns-localhost", "localhost", true, "accepts"},
        {"dns-localhost-upper-case", "localhost", true, "accepts"},
        {"cn-localhost", "localhost", true, "accepts"},
        {"email-cn-localhost", "localhost", true, "accepts"},
        {"ip-127.0.0.1", "localhost", false, "refuses"},
        {"ip-127.0.0.1-cn-localhost", "localhost", false, "refuses"},
        {"cn-127.0.0.1", "localhost", false, "refuses"},
        {"dns-wildcard-0.0.1", "localhost", false, "refuses"},
        // A wildcard: the whole first label, one label for it.
        {"dns-wildcard-example.test", "a.example.test", true, "accepts"},
        {"dns-wildcard-example.test", "a.b.example.test", false, "refuses"},
        {"dns-wildcard-example.test", "example.test", false, "refuses"},
        {"dns-partial-wildcard", "foo.example.test", false, "refuses"},
        // An international name: its ASCII form goes to the proxy and is checked against the
        // certificate's names.
        {"dns-idn",
         "b\xC3\xBC"
         "cher.example.test",
         true, "accepts", "xn--bcher-kva.example.test"},
        {"dns-idn",
         "B\xC3\x9C"
         "CHER.example.test",
         true, "accepts", "xn--bcher-kva.example.test"},
        {"dns-idn", "xn--bcher-kva.example.test", true, "accepts"},
        {"dns-idn",
         "b\xC3\xBC"
         "chor.example.test",
         false, "refuses", "xn--bchor-kva.example.test"},
        {"dns-idn", "bucher.example.test", false, "refuses"},
    };
    for (const Row& row : rows) {
        const std::string host = row.host;
        const bool v6 = host == "[::1]";
        const bool resolves = v6 || host == "127.0.0.1" || host == "localhost";
        const uint16_t port =
            s.tlsPorts.at("name-" + std::string(row.certificate) + (v6 ? "@::1" : ""));
        const std::string what =
            std::string(row.certificate) + " at " + host + " (curl " + row.curl + ")";
        const std::wstring otherName =
            L"the gateway's certificate is for another name than " + widened(v6 ? "::1" : host) +
            (row.asciiHost ? L" (" + widened(row.asciiHost) + L")" : L"");
        sendAndCheck({what.c_str(),
                      "https://" + host + ":" + std::to_string(port) + "/cgi-bin/sendsms", Ca::Pem,
                      resolves ? Route::Direct : Route::Tunnel,
                      row.delivered ? Reach::Delivered : Reach::RefusedAtTheCertificate,
                      otherName.c_str(), nullptr, row.asciiHost ? row.asciiHost : ""});
    }
}

// One password, one credential: the proxy receives the user name and password as the same
// UTF-8 bytes whether the request goes through it (http) or through a tunnel (https).
TEST_F(HttpsChain, TheProxyGetsTheSameUtf8CredentialsOnBothPaths) {
    const Services& s = Services::get();
    const std::wstring user = L"smsdesk-ü", password = L"Pässwort-€5417";
    ASSERT_EQ(ansi(user + password).find('?'), std::string::npos)
        << "the ANSI code page lacks the characters of this test";
    for (const std::string& url : {s.sendsmsUrl, s.httpsUrl}) {
        SCOPED_TRACE(url);
        telvora_test::ScratchHome home;
        Sender sender(iniFor(url, caPemLine()));
        ASSERT_TRUE(sender.ok());
        Peer relay(relayTo(s.proxyPort()));
        // The proxy knows no such user: it refuses, once.
        Outcome outcome = sender.send("127.0.0.1:" + std::to_string(relay.port()), ansi(user),
                                      ansi(password), s.accountPin, L"x");
        EXPECT_EQ(outcome.statuses.back(), -1);
        EXPECT_EQ(relay.connections(), 1);
        EXPECT_EQ(proxyCredentials(headOf(relay.received())), utf8(user + L":" + password));
        std::wstring about = telvora_test::aboutOf(sender.library());
        EXPECT_NE(about.find(L"the proxy refused the user name or password ("), std::wstring::npos)
            << utf8(about);
    }
}

// Hostile gateways, all at once (each with a library of its own): every send ends with -1
// within the transaction's 30 s, the connection closed, the request sent once; each gateway
// had the request, so its SMS may have gone.
TEST_F(HttpsChain, NoGatewayHoldsASendPastItsTime) {
    // One byte a second until the client goes.
    auto drip = [](SOCKET client, Peer& peer, const std::string& start, char byte) {
        if (!readRequest(client, peer) || !sendAll(client, start))
            return;
        while (!peer.stopping() && !closedWithin(client, peer, 1000))
            if (!sendAll(client, std::string(1, byte)))
                return;
    };
    struct Hostile {
        const char* what;
        Peer::Behaviour behaviour;
        bool peerCloses; // the peer ends the connection itself
        const wchar_t* aboutSays;
    };
    const std::wstring late = L"took too long: the transaction's time ran out";
    const Hostile hostiles[] = {
        {"drips its head",
         [&](SOCKET c, Peer& p) { drip(c, p, "HTTP/1.1 202 Accepted\r\nX-Slow: ", 'a'); }, false,
         late.c_str()},
        {"drips its body",
         [&](SOCKET c, Peer& p) {
             drip(c, p, "HTTP/1.1 202 Accepted\r\nContent-Length: 100\r\n\r\n0", ' ');
         },
         false, late.c_str()},
        {"never ends its body",
         [](SOCKET c, Peer& p) {
             if (!readRequest(c, p) ||
                 !sendAll(c, "HTTP/1.1 202 Accepted\r\nTransfer-Encoding: chunked\r\n\r\n"))
                 return;
             while (!p.stopping() && !closedWithin(c, p, 100))
                 if (!sendAll(c, "5\r\n0: Ac\r\n"))
                     return;
         },
         false, late.c_str()},
        {"says nothing",
         [](SOCKET c, Peer& p) {
             if (readRequest(c, p))
                 while (!p.stopping() && !closedWithin(c, p, 1000)) {
                 }
         },
         false, late.c_str()},
        {"cuts its head",
         [](SOCKET c, Peer& p) {
             if (readRequest(c, p))
                 sendAll(c, "HTTP/1.1 202 Accepted\r\nContent-Type: text/pl");
         },
         true, L"Last transaction failed: "},
        {"answers in something that is not HTTP",
         [](SOCKET c, Peer& p) {
             if (readRequest(c, p))
                 sendAll(c, "SMS/1.0 202 Accepted\r\n\r\n0: Accepted for delivery\n");
         },
         true, L"Last transaction failed: "},
    };

    telvora_test::ScratchHome home;
    std::vector<std::unique_ptr<Peer>> peers;
    std::vector<std::unique_ptr<Sender>> senders;
    for (const Hostile& h : hostiles) {
        peers.push_back(std::make_unique<Peer>(h.behaviour));
        std::string url = "http://127.0.0.1:" + std::to_string(peers.back()->port()) + "/send";
        senders.push_back(std::make_unique<Sender>(iniFor(url, ""), L"hostile"));
        ASSERT_TRUE(senders.back()->ok());
    }
    for (auto& sender : senders)
        sender->start("", "", "", Services::get().accountPin, L"hostile");
    telvora_test::waitFor(
        [&] {
            bool all = true;
            for (auto& sender : senders)
                all = sender->poll() && all;
            return all;
        },
        static_cast<DWORD>(limitMs + 10000));

    for (size_t i = 0; i < senders.size(); ++i) {
        SCOPED_TRACE(hostiles[i].what);
        const Outcome& outcome = senders[i]->outcome();
        ASSERT_NE(outcome.endedAt, 0u) << "still running";
        EXPECT_EQ(outcome.statuses.back(), -1);
        EXPECT_LE(outcome.tookMs, limitMs + marginMs);
        EXPECT_EQ(peers[i]->connections(), 1) << "the request went more than once";
        EXPECT_NE(peers[i]->received().find("X-Kannel-To: +40700000004"), std::string::npos);
        if (!hostiles[i].peerCloses) {
            // Closed by the library as the send ended, not left open behind it.
            EXPECT_TRUE(telvora_test::waitFor([&] { return peers[i]->closedAt() != 0; }, 3000));
            EXPECT_LE(peers[i]->closedAt(), outcome.endedAt + 2000);
        }
        std::wstring about = telvora_test::aboutOf(senders[i]->library());
        EXPECT_NE(about.find(hostiles[i].aboutSays), std::wstring::npos) << utf8(about);
        // Each gateway read the request before it failed: it may have taken it.
        EXPECT_NE(about.find(L"(the SMS may have gone)"), std::wstring::npos) << utf8(about);
    }
    // Each send's line says so: the same account's history, a line from each library (the
    // lines marked as being sent stay in the file, hidden).
    std::vector<std::string> lines = home.shownLines();
    EXPECT_EQ(lines.size(), std::size(hostiles));
    for (const std::string& line : lines)
        EXPECT_TRUE(
            line.ends_with(", to +40700000004, hostile  [no answer]  [the SMS may have gone]"))
            << line;
}

// A gateway that takes the TCP connection and never answers the TLS hello, reached directly
// and through the proxy's tunnel: the connection has its 10 s to stand, handshake included,
// and the send ends then, not at the transaction's 30 s.
TEST_F(HttpsChain, AConnectionWhoseHandshakeNeverEndsFailsAfterItsTenSeconds) {
    constexpr ULONGLONG connectMs = 10000;
    Peer silent([](SOCKET c, Peer& p) {
        while (!p.stopping() && !closedWithin(c, p, 200)) {
        }
    });
    const Services& s = Services::get();
    const std::string url = "https://localhost:" + std::to_string(silent.port()) + "/send";
    struct Way {
        const char* what;
        std::string proxy, user, password;
    };
    const Way ways[] = {{"directly", "", "", ""},
                        {"through the proxy", s.proxy, s.proxyUser, s.proxyPassword}};
    telvora_test::ScratchHome home;
    std::vector<std::unique_ptr<Sender>> senders;
    for (const Way& way : ways) {
        senders.push_back(std::make_unique<Sender>(iniFor(url, caPemLine()), L"handshake"));
        ASSERT_TRUE(senders.back()->ok());
        senders.back()->start(way.proxy, way.user, way.password, s.accountPin, L"never sent");
    }
    telvora_test::waitFor(
        [&] {
            bool all = true;
            for (auto& sender : senders)
                all = sender->poll() && all;
            return all;
        },
        static_cast<DWORD>(limitMs + 10000));

    EXPECT_EQ(silent.connections(), 2);
    for (size_t i = 0; i < senders.size(); ++i) {
        SCOPED_TRACE(ways[i].what);
        const Outcome& outcome = senders[i]->outcome();
        ASSERT_NE(outcome.endedAt, 0u) << "still running";
        EXPECT_EQ(outcome.statuses.back(), -1);
        EXPECT_LE(outcome.tookMs, connectMs + marginMs);
        std::wstring about = telvora_test::aboutOf(senders[i]->library());
        EXPECT_NE(about.find(L"no connection within 10 s"), std::wstring::npos) << utf8(about);
    }
}

} // namespace
