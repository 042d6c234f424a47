// What the tests against the real gateway chain share: the services that with-gateway.sh
// started (found through the environment), the messages the fake SMSC received, the logs of
// the gateway and the proxy, and a scratch folder with TELVORA.dll and its TELVORA.ini.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace chain {

// A variable that with-gateway.sh set; empty when it is missing.
std::string environment(const char* name);
// A Linux path as Windows programs under Wine see it.
std::wstring windowsPath(const std::string& unixPath);

std::wstring widened(const std::string& utf8);
std::string utf8(const std::wstring& wide);
// The system's ANSI code page, as the programs hand texts to the library.
std::string ansi(const std::wstring& wide);

// Everything with-gateway.sh set up.
struct Services {
    std::string sendsmsUrl, downUrl, hungUrl;
    std::string proxy, proxyUser, proxyPassword;
    std::string accountUser, accountPin;
    std::string received, logs;
    // smsbox over https (stunnel): a certificate for localhost from the test CA, one for
    // another name, an expired one, one from another CA; the test CA as PEM and DER files.
    std::string httpsUrl, httpsOtherNameUrl, httpsExpiredUrl, httpsUntrustedUrl;
    std::string caPem, caDer;
    // Forgeries of the test CA (its name and serial number on a key of the forger's own): a
    // chain of a certificate for localhost and the forged root, and one self-signed
    // certificate for localhost. A whole chain (certificate, intermediate, root) of a CA of
    // its own. Two bundles: another CA and the test CA; that chain's intermediate and root.
    std::string httpsForgedRootUrl, httpsForgedSelfUrl, httpsOwnChainUrl;
    std::string caBundlePem, ownBundlePem;
    // The folder of every certificate that with-gateway.sh made ("own-intermediate.pem"...).
    std::string certs;
    // Further servers on loopback, each known by the certificate file that it shows: the host
    // name check's, of the test CA with the names of its table ("name-dns-localhost", and
    // "name-ip-::1@::1" on ::1), and chains of their own ("forged-intermediate-chain"...).
    std::map<std::string, uint16_t> tlsPorts;

    static const Services& get();
    bool ready() const { return !sendsmsUrl.empty() && !proxy.empty() && !httpsUrl.empty(); }
    // The proxy's port (the part of "localhost:PORT" after the colon).
    uint16_t proxyPort() const;
};

// The test SMSC that with-gateway.sh started (tests/gateway_chain/smsc/smsc.js): SMPP over TCP
// and over TLS (the test CA's certificate for localhost), its account, its log, and a tinyproxy
// that refuses every tunnel.
struct Smsc {
    std::string url, tlsUrl; // smpp://127.0.0.1:PORT, smpps://localhost:PORT
    std::string systemId, password;
    std::string log;
    std::string refusingProxy; // "localhost:PORT"
    std::string control;       // http://127.0.0.1:PORT, its requests for receipts and replies
    static const Smsc& get();
    bool ready() const { return !url.empty() && !tlsUrl.empty() && !log.empty(); }
};

// One line of the test SMSC's log: a PDU it received ("dir" "in") or sent ("out"), or an
// event ("connect", "close", "tls-error" ...). Values as written, strings without quotes;
// a field the line does not hold is empty.
struct SmscEntry {
    std::map<std::string, std::string> fields;
    const std::string& operator[](const std::string& name) const;
    bool is(const char* dir, const char* command) const;
};

// The test SMSC's log from the moment it is made: what it wrote since, whole lines only.
class SmscLog {
  public:
    SmscLog();
    std::vector<SmscEntry> since() const;

  private:
    uintmax_t start_;
};

// An account of the SMSC's of a test's own, so that it gets no other test's receipts and
// replies: the SMSC's system_id, "-" and name (at most 5 letters and digits).
std::string smscAccount(const std::string& name);
// A command to the SMSC's control port for an account ("receipts", "reply" ...: smsc.js), its
// parameters percent-encoded ("state=EXPIRED&times=2"); the test fails when it is refused.
void smscControl(const std::string& command, const std::string& account,
                 const std::string& params = "");
// The deliver_sm of the SMSC's that a client took (answered with status 0), of one kind:
// "receipt" or "reply".
size_t deliveriesTaken(const std::vector<SmscEntry>& log, const char* kind);

// The lines of an account's connections only (their binds' system_id), so that no other
// test's bind meets a test's own; each connection's number ("conn"); whether one was closed.
std::vector<SmscEntry> ofAccount(const std::vector<SmscEntry>& log, const std::string& account);
std::set<std::string> connectionsOf(const std::vector<SmscEntry>& log);
bool closed(const std::vector<SmscEntry>& log, const std::string& connection);

// A part of a message to a number as the SMSC's log names it: destination_addr and udh_part
// ("null" for a message of one SMS).
using SmscPart = std::pair<std::string, std::string>;
// How often each part reached the SMSC (its submit_sm received).
std::map<SmscPart, int> partsReceived(const std::vector<SmscEntry>& log);

// A test through the chain: it needs the services that with-gateway.sh started.
class ChainTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Services::get().ready()) << "run through tests/gateway_chain/with-gateway.sh";
    }
};

// A text of length characters: "part 0 <about>; part 1 <about>; ..." cut there.
std::wstring numberedText(size_t length, const std::wstring& about);

// A message as the fake SMSC received it; the parts of a long one put together.
struct Delivered {
    std::string from, to;
    std::wstring text;
    bool operator==(const Delivered&) const = default;
};
void PrintTo(const Delivered& message, std::ostream* out);

// Every message the fake SMSC received (in order), each long message once, whole.
std::vector<Delivered> received();

// Sends a message of its own straight to the gateway (no proxy, no library) and waits until
// the fake SMSC has it; returns what arrived since `from` messages and before this marker.
// The gateway delivers in order, so a message that it took before the marker is in the list:
// what is not there was never taken.
std::vector<Delivered> receivedSince(size_t from);

// One HTTP exchange made by the test itself; the status code, or 0 when there was none.
DWORD request(const std::wstring& method, const std::string& url, const std::string& proxy,
              const std::string& headers, const std::string& body);

// The gateway's and the proxy's logs, to look at what they wrote after a point.
class Logs {
  public:
    Logs(); // the point: now
    // What every log wrote since the point, file by file.
    std::map<std::string, std::string> written() const;

  private:
    std::map<std::string, uintmax_t> start_;
};

// A folder of its own with a copy of TELVORA.dll and a TELVORA.ini naming the gateway.
class LibraryFolder {
  public:
    LibraryFolder(const std::wstring& label, const std::wstring& dll);
    ~LibraryFolder();
    LibraryFolder(const LibraryFolder&) = delete;
    LibraryFolder& operator=(const LibraryFolder&) = delete;

    void configure(const std::string& iniText) const;
    std::wstring dll() const { return (path_ / L"TELVORA.dll").wstring(); }
    std::wstring store() const { return (path_ / L"store").wstring(); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

} // namespace chain
