// TELVORA.dll sending over SMPP to the test SMSC (tests/gateway_chain/smsc/smsc.js, on a real
// SMPP library), over TCP and TLS, directly and through tinyproxy's tunnel. What reached the
// SMSC is read from its log: every submit_sm it received and every answer it gave.
#include "tests/gateway_chain/chain.h"
#include "tests/telvora/harness.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace chain;

namespace {

// The test SMSC's scenarios are picked by the bind's system_type (see smsc.js).
struct SmppSend {
    std::string url;      // empty: the SMSC over TCP
    std::string settings; // more lines of [gateway]
    bool throughProxy = false;
    std::string destination = "+40 700 000 002";
    std::wstring text = L"over smpp";
    std::string pin; // empty: the account's password
};

struct SmppResult {
    int32_t status = 1;
    ULONGLONG tookMs = 0;
    std::wstring about;
    std::vector<std::string> history; // the account's lines, after the send
    std::vector<SmscEntry> log;       // what the SMSC wrote during the send
};

// A part of the message to a number: destination_addr and udh_part ("null" for one SMS).
using PartTo = std::pair<std::string, std::string>;

// The parts that reached the SMSC (each time one came), and those it took.
std::map<PartTo, int> partsReceived(const std::vector<SmscEntry>& log) {
    std::map<PartTo, int> parts;
    for (const SmscEntry& e : log)
        if (e.is("in", "submit_sm"))
            ++parts[{e["destination_addr"], e["udh_part"]}];
    return parts;
}
std::map<PartTo, int> partsTaken(const std::vector<SmscEntry>& log) {
    std::map<PartTo, int> parts;
    for (const SmscEntry& e : log)
        if (e.is("out", "submit_sm_resp") && e["accepted"] == "true")
            ++parts[{e["destination_addr"], e["udh_part"]}];
    return parts;
}

// Every part of a message of count SMS to each number, once.
std::map<PartTo, int> eachPartOnce(const std::vector<std::string>& numbers, int count) {
    std::map<PartTo, int> parts;
    for (const std::string& number : numbers)
        for (int part = 1; part <= count; ++part)
            parts[{number, count == 1 ? "null" : std::to_string(part)}] = 1;
    return parts;
}

size_t countOf(const std::vector<SmscEntry>& log, const char* dir, const char* command) {
    return std::count_if(log.begin(), log.end(),
                         [&](const SmscEntry& e) { return e.is(dir, command); });
}

class SmppChain : public ChainTest {
  protected:
    void SetUp() override {
        ChainTest::SetUp();
        ASSERT_TRUE(Smsc::get().ready()) << "run through with-gateway.sh";
    }

    // TELVORA.ini for the SMSC: its account, its scenario, the test CA for smpps.
    static std::string iniFor(const SmppSend& send, const std::string& systemType) {
        const Smsc& smsc = Smsc::get();
        std::string ini = "[gateway]\r\nurl = " + (send.url.empty() ? smsc.url : send.url) +
                          "\r\nca = " + utf8(windowsPath(Services::get().caPem)) +
                          "\r\nsystem-id = " + smsc.systemId + "\r\n";
        if (!systemType.empty())
            ini += "system-type = " + systemType + "\r\n";
        return ini + send.settings;
    }

    // Sends as a program does, waits for the end, and reads About and the history.
    static SmppResult sendOverSmpp(const SmppSend& send, const std::string& systemType = "") {
        const Services& s = Services::get();
        telvora_test::ScratchHome home;
        LibraryFolder folder(L"smpp", TELVORA_DLL_PATH);
        folder.configure(iniFor(send, systemType));
        SmscLog log;
        SmppResult result;
        telvora_test::LoadedLibrary library(folder.dll().c_str());
        EXPECT_TRUE(library.ok());
        if (send.throughProxy)
            library.setProxy(s.proxy.c_str(), s.proxyUser.c_str(), s.proxyPassword.c_str());
        else
            library.setProxy("", "", "");
        const std::string pin = send.pin.empty() ? Smsc::get().password : send.pin;
        const ULONGLONG started = GetTickCount64();
        library.send(s.accountUser.c_str(), pin.c_str(), send.destination.c_str(),
                     ansi(send.text).c_str(), api::RequestKind::Send, nullptr);
        telvora_test::waitFor(
            [&] { return library.getSendStat() == 0 || library.getSendStat() == -1; }, 40000);
        result.status = library.getSendStat();
        result.tookMs = GetTickCount64() - started;
        result.about = telvora_test::aboutOf(library);
        // The SMSC has written its last line by the time the library's unbind was answered or
        // the connection closed: the end of the connection is its last line.
        telvora_test::waitFor(
            [&] {
                result.log = log.since();
                return result.log.empty() || result.log.back()["event"] == "close" ||
                       result.log.back()["event"] == "tls-error";
            },
            5000);
        library.setProxy("", "", "");
        library.send(s.accountUser.c_str(), "", "", "", api::RequestKind::FetchHistory, nullptr);
        if (library.waitForEnd() == 0)
            result.history = telvora_test::lines(library.history());
        return result;
    }
};

// A send over smpp:// and smpps://, directly and through the proxy's tunnel, reaches the SMSC
// whole: every part to every number once, in the coding and with the header SMPP names, and a
// receipt asked for; the send ends 0, with a history line of "3 SMS" for each number.
TEST_F(SmppChain, ASendReachesTheSmscWholeOverEveryWay) {
    const Smsc& smsc = Smsc::get();
    struct Way {
        const char* what;
        std::string url;
        bool throughProxy;
    };
    const Way ways[] = {{"smpp, directly", smsc.url, false},
                        {"smpps, directly", smsc.tlsUrl, false},
                        {"smpp, through the proxy", smsc.url, true},
                        {"smpps, through the proxy", smsc.tlsUrl, true}};
    const std::string destination = "+40 700 000 002; +40 700 000 003; 0040 700 000 004";
    const std::wstring text = numberedText(400, L"over smpp");
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        SmppResult r = sendOverSmpp({.url = way.url,
                                     .throughProxy = way.throughProxy,
                                     .destination = destination,
                                     .text = text});
        EXPECT_EQ(r.status, 0) << utf8(r.about);
        const auto numbers = std::vector<std::string>{"40700000002", "40700000003", "40700000004"};
        EXPECT_EQ(partsReceived(r.log), eachPartOnce(numbers, 3));
        EXPECT_EQ(partsTaken(r.log), eachPartOnce(numbers, 3));
        EXPECT_EQ(countOf(r.log, "in", "bind_transceiver"), 1u);
        EXPECT_EQ(countOf(r.log, "in", "unbind"), 1u) << "the session did not end with an unbind";
        std::set<std::string> references;
        for (const SmscEntry& e : r.log) {
            if (!e.is("in", "submit_sm"))
                continue;
            EXPECT_EQ(e["transport"], way.url == smsc.tlsUrl ? "tls" : "tcp");
            // The account's number is national as typed; the destinations are international.
            EXPECT_EQ(e["source_addr"], "40700000001");
            EXPECT_EQ(e["source_addr_ton"], "0");
            EXPECT_EQ(e["dest_addr_ton"], "1");
            EXPECT_EQ(e["esm_class"], "64");
            EXPECT_EQ(e["data_coding"], "0");
            EXPECT_EQ(e["registered_delivery"], "1");
            EXPECT_EQ(e["udh_total"], "3");
            references.insert(e["udh_ref"]);
        }
        EXPECT_EQ(references.size(), 1u) << "the parts of one message carry one reference";
        ASSERT_EQ(r.history.size(), 3u);
        for (const std::string& line : r.history)
            EXPECT_NE(line.find("[3 SMS]"), std::string::npos) << line;
    }
}

// The octets of each coding as SMPP carries them: GSM 03.38 one septet an octet with the
// extension's escapes, and UCS-2 big endian; one SMS has no header.
TEST_F(SmppChain, EachCodingGoesAsSmppCarriesIt) {
    struct Row {
        std::wstring text;
        const char* dataCoding;
        const char* shortMessage; // hex, as the SMSC logs it
    };
    const Row rows[] = {
        {L"@£$ €{|}a", "0", "000102201b651b281b401b2961"},
        {L"Äñß_\r\n", "0", "5b7d1e110d0a"},
        {L"œ — é", "8", "015300202014002000e9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(utf8(row.text));
        ASSERT_EQ(widened(utf8(row.text)), row.text);
        ASSERT_EQ(ansi(row.text).find('?'), std::string::npos)
            << "the ANSI code page lacks the characters of this test";
        SmppResult r = sendOverSmpp({.text = row.text});
        EXPECT_EQ(r.status, 0) << utf8(r.about);
        ASSERT_EQ(countOf(r.log, "in", "submit_sm"), 1u);
        for (const SmscEntry& e : r.log) {
            if (!e.is("in", "submit_sm"))
                continue;
            EXPECT_EQ(e["data_coding"], row.dataCoding);
            EXPECT_EQ(e["esm_class"], "0");
            EXPECT_EQ(e["short_message"], row.shortMessage);
        }
    }
}

} // namespace
