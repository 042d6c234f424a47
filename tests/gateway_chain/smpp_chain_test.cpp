// TELVORA.dll sending over SMPP to the test SMSC (tests/gateway_chain/smsc/smsc.js, on a real
// SMPP library), over TCP and TLS, directly and through tinyproxy's tunnel. What reached the
// SMSC is read from its log: every submit_sm it received and every answer it gave.
#include "tests/gateway_chain/chain.h"
#include "tests/telvora/harness.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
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
    std::string pin;      // empty: the account's password
    std::string systemId; // empty: the account's
    std::string ca;       // empty: the test CA
    std::string proxy;    // a proxy without authorization; empty: the chain's (throughProxy)
};

struct SmppResult {
    int32_t status = 1;
    ULONGLONG tookMs = 0;
    std::wstring about;
    std::vector<std::string> history; // the account's lines, after the send
    std::vector<SmscEntry> log;       // what the SMSC wrote during the send
};

using PartTo = SmscPart;

// The parts that the SMSC took (partsReceived: each time one came).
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
        std::string ini =
            "[gateway]\r\nurl = " + (send.url.empty() ? smsc.url : send.url) +
            "\r\nca = " + utf8(windowsPath(send.ca.empty() ? Services::get().caPem : send.ca)) +
            "\r\nsystem-id = " + (send.systemId.empty() ? smsc.systemId : send.systemId) + "\r\n";
        if (!systemType.empty())
            ini += "system-type = " + systemType + "\r\n";
        // Each send on a bind of its own, ended by its unbind, unless the case says otherwise.
        if (send.settings.find("stay-bound") == std::string::npos)
            ini += "stay-bound = 0\r\n";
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
        if (!send.proxy.empty())
            library.setProxy(send.proxy.c_str(), "", "");
        else if (send.throughProxy)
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
        // A fetch binds too: as the SMSC's plain account, whatever the send's scenario was.
        folder.configure(iniFor({}, ""));
        library.setProxy("", "", "");
        library.send(s.accountUser.c_str(), Smsc::get().password.c_str(), "", "",
                     api::RequestKind::FetchHistory, nullptr);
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

// How often each part of a message to one number reached the SMSC, and how often it took it:
// "311" is the 1st part three times, the 2nd and 3rd once.
std::string perPart(const std::map<PartTo, int>& parts, int count) {
    std::string counts;
    for (int part = 1; part <= count; ++part) {
        auto found = parts.find({"40700000002", count == 1 ? "null" : std::to_string(part)});
        counts += std::to_string(found == parts.end() ? 0 : found->second);
    }
    return counts;
}

bool anyIn(const std::vector<SmscEntry>& log, const char* dir, const char* command) {
    return countOf(log, dir, command) > 0;
}

// What the gateway does wrong, or asks for, and what the send must make of it: a busy answer is
// sent again after its wait and the send is whole; anything else ends with the reason in About,
// no part sent twice, and the history saying what went and what may have.
TEST_F(SmppChain, EachFaultOfTheGatewayEndsWithItsReasonAndNothingSentTwice) {
    const Smsc& smsc = Smsc::get();
    const std::wstring threeSms = numberedText(400, L"of three");
    struct Case {
        const char* what;
        std::string systemType;
        SmppSend send;
        int32_t status;
        std::wstring about;          // in About's text; empty: nothing to look for
        std::string history;         // the line's note; empty: no line
        std::string received, taken; // perPart
    };
    const Case cases[] = {
        {"throttled twice", "throttle:2", {.text = threeSms}, 0, L"", "[3 SMS]", "221", "111"},
        {"its queue full once", "qfull:1", {.text = threeSms}, 0, L"", "[3 SMS]", "211", "111"},
        {"the connection closed under the 2nd part",
         "drop:1",
         {.text = threeSms},
         -1,
         L"(1 of 3 went; the 2nd and 3rd may have gone)",
         "[1 of 3 went; the 2nd and 3rd may have gone]",
         "110",
         "100"},
        {"the connection reset under the 2nd part",
         "drop:1:rst",
         {.text = threeSms},
         -1,
         L"(1 of 3 went; the 2nd and 3rd may have gone)",
         "[1 of 3 went; the 2nd and 3rd may have gone]",
         "110",
         "100"},
        {"an answer cut in the middle",
         "cut",
         {},
         -1,
         L"into a PDU",
         "[the SMS may have gone]",
         "1",
         "0"},
        {"a command_length below 16",
         "badlen",
         {},
         -1,
         L"command_length is 8; it must be 16",
         "[the SMS may have gone]",
         "1",
         "0"},
        {"a command_length above 64 KiB",
         "badlen:huge",
         {},
         -1,
         L"command_length is 4294967295",
         "[the SMS may have gone]",
         "1",
         "0"},
        {"an answer to a sequence number never sent",
         "wrong-seq",
         {},
         -1,
         L"which was never sent",
         "[the SMS may have gone]",
         "1",
         "0"},
        {"no answer to the SMS",
         "stall-submit",
         {},
         -1,
         L"the gateway did not answer in time",
         "[the SMS may have gone]",
         "1",
         "0"},
        {"its own enquire_link, answered", "enquire", {}, 0, L"", "[1 SMS]", "1", "1"},
        {"a command unknown here, answered generic_nack",
         "unknown-cmd",
         {},
         0,
         L"",
         "[1 SMS]",
         "1",
         "1"},
        {"its unbind after the last answer", "unbind:1", {}, 0, L"", "[1 SMS]", "1", "1"},
        {"the wrong PIN",
         "",
         {.pin = "Sm-0000"},
         -1,
         L"the gateway refused the PIN (ESME_RINVPASWD)",
         "",
         "0",
         "0"},
        {"an account it does not know",
         "",
         {.systemId = "nosuch01"},
         -1,
         L"the gateway does not know the account (ESME_RINVSYSID)",
         "",
         "0",
         "0"},
        {"the login's answer cut",
         "cut-bind",
         {},
         -1,
         L"the gateway did not answer the login: the connection ended",
         "",
         "0",
         "0"},
        {"no answer to the login",
         "stall-bind",
         {},
         -1,
         L"the gateway did not answer the login in time",
         "",
         "0",
         "0"},
        {"a PIN longer than SMPP allows",
         "",
         {.pin = "Sm-826401"},
         -1,
         L"the PIN is longer than the 8 characters SMPP allows",
         "",
         "0",
         "0"},
        {"a proxy that refuses the tunnel",
         "",
         {.proxy = smsc.refusingProxy},
         -1,
         L"the proxy refused a tunnel to port " +
             widened(smsc.url.substr(smsc.url.rfind(':') + 1)) + L": 403",
         "",
         "0",
         "0"},
        {"a certificate of another CA",
         "",
         {.url = smsc.tlsUrl, .ca = Services::get().ownBundlePem},
         -1,
         L"the gateway's certificate is not signed by the CA that TELVORA.ini names",
         "",
         "0",
         "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmppResult r = sendOverSmpp(c.send, c.systemType);
        EXPECT_EQ(r.status, c.status) << utf8(r.about);
        EXPECT_LE(r.tookMs, 31000u) << "the transaction outlived its 30 s";
        if (!c.about.empty()) {
            EXPECT_NE(r.about.find(c.about), std::wstring::npos) << utf8(r.about);
        }
        const int count = c.send.text == threeSms ? 3 : 1;
        EXPECT_EQ(perPart(partsReceived(r.log), count), c.received);
        EXPECT_EQ(perPart(partsTaken(r.log), count), c.taken);
        EXPECT_LE(countOf(r.log, "in", "bind_transceiver"), 1u);
        if (c.history.empty()) {
            EXPECT_TRUE(r.history.empty()) << r.history.front();
        } else {
            EXPECT_EQ(r.history.size(), 1u);
            if (r.history.size() == 1) {
                EXPECT_NE(r.history[0].find(c.history), std::string::npos) << r.history[0];
            }
        }
        // The session answers what the gateway asks, and the PIN goes to no unchecked server.
        if (c.systemType == "enquire") {
            EXPECT_TRUE(anyIn(r.log, "in", "enquire_link_resp"));
        }
        if (c.systemType == "unknown-cmd") {
            EXPECT_TRUE(anyIn(r.log, "in", "generic_nack"));
        }
        if (c.systemType == "unbind:1") {
            // Its unbind crosses ours: either answers the other.
            EXPECT_TRUE(anyIn(r.log, "out", "unbind"));
        }
        // Of the case's own connections: another test's may time out meanwhile.
        std::set<std::string> own;
        for (const SmscEntry& e : r.log)
            if (e["event"] == "connect")
                own.insert(e["conn"]);
        for (const SmscEntry& e : r.log) {
            if (own.count(e["conn"])) {
                EXPECT_NE(e["event"], "no-answer")
                    << "a request of the SMSC's went unanswered: " << e["command"] << " "
                    << e["sequence"];
            }
        }
        if (c.send.pin.size() > 8 || !c.send.proxy.empty() || !c.send.ca.empty()) {
            EXPECT_FALSE(anyIn(r.log, "in", "bind_transceiver"));
        }
    }
}

// A number the gateway refuses: About names the error by its SMPP name and code, the others get
// the whole message, each part once. With a window of one, nothing of that number goes after the
// refusal; with a wider one, its parts went side by side before the refusal came, each once.
TEST_F(SmppChain, ANumberRefusedGetsNothingMoreAndTheOthersGetItWhole) {
    struct Row {
        const char* window;
        std::string refusedReceived; // perPart of the refused number
    };
    for (const Row& row : {Row{"1", "100"}, Row{"10", "111"}}) {
        SCOPED_TRACE(std::string("window ") + row.window);
        SmppResult r =
            sendOverSmpp({.settings = std::string("window = ") + row.window + "\r\n",
                          .destination = "+40 700 000 002; +40 700 000 003; +40 700 000 004",
                          .text = numberedText(400, L"refused")},
                         "refuse:3");
        EXPECT_EQ(r.status, -1);
        EXPECT_NE(r.about.find(L"to +40700000003: the gateway refused the SMS: ESME_RINVDSTADR "
                               L"(0x0000000B) (0 of 3 parts went)"),
                  std::wstring::npos)
            << utf8(r.about);
        EXPECT_NE(r.about.find(L"Sent to: +40700000002, +40700000004."), std::wstring::npos)
            << utf8(r.about);
        EXPECT_EQ(partsTaken(r.log), eachPartOnce({"40700000002", "40700000004"}, 3));
        std::map<PartTo, int> refused;
        for (const auto& [part, times] : partsReceived(r.log))
            if (part.first == "40700000003")
                refused[{"40700000002", part.second}] = times; // perPart reads this number's
        EXPECT_EQ(perPart(refused, 3), row.refusedReceived);
        ASSERT_EQ(r.history.size(), 2u);
        for (const std::string& line : r.history) {
            EXPECT_EQ(line.find("+40700000003"), std::string::npos) << line;
            EXPECT_NE(line.find("[3 SMS]"), std::string::npos) << line;
        }
    }
}

// --- The bind kept between sends ---

// One library kept loaded across sends, as a program keeps it, on an account of the SMSC's of
// its own. A bind it still keeps at the end is ended by the SMSC (its unbind).
class KeptLibrary {
  public:
    explicit KeptLibrary(const std::string& name)
        : account_(smscAccount(name)), folder_(L"smpp-kept", TELVORA_DLL_PATH),
          library_(std::make_unique<telvora_test::LoadedLibrary>(folder_.dll().c_str())) {}
    ~KeptLibrary() {
        smscControl("session", account_, "do=unbind");
        telvora_test::waitFor(
            [&] {
                auto log = ofAccount(log_.since(), account_);
                for (const std::string& c : connectionsOf(log))
                    if (!closed(log, c))
                        return false;
                return true;
            },
            5000);
    }

    const std::string& account() const { return account_; }
    telvora_test::LoadedLibrary& library() { return *library_; }

    // TELVORA.ini for the SMSC over url (empty: over TCP), with more lines of [gateway].
    void configure(const std::string& url, const std::string& settings = "") const {
        const Smsc& smsc = Smsc::get();
        folder_.configure("[gateway]\r\nurl = " + (url.empty() ? smsc.url : url) +
                          "\r\nca = " + utf8(windowsPath(Services::get().caPem)) +
                          "\r\nsystem-id = " + account_ + "\r\n" + settings);
    }
    // A send of one SMS as a program makes it; its end (0 or -1).
    int32_t send(const std::string& pin = "", bool throughProxy = false) {
        const Services& s = Services::get();
        if (throughProxy)
            library_->setProxy(s.proxy.c_str(), s.proxyUser.c_str(), s.proxyPassword.c_str());
        else
            library_->setProxy("", "", "");
        library_->send(s.accountUser.c_str(), (pin.empty() ? Smsc::get().password : pin).c_str(),
                       "+40 700 000 002", "kept bind", api::RequestKind::Send, nullptr);
        return library_->waitForEnd();
    }
    // What the SMSC logged of the account since the library was made.
    std::vector<SmscEntry> log() const { return ofAccount(log_.since(), account_); }
    // Waits until the log holds what done looks for.
    std::vector<SmscEntry> logOnce(const std::function<bool(const std::vector<SmscEntry>&)>& done,
                                   DWORD deadlineMs = 10000) const {
        std::vector<SmscEntry> now;
        telvora_test::waitFor(
            [&] {
                now = log();
                return done(now);
            },
            deadlineMs);
        return now;
    }

  private:
    telvora_test::ScratchHome home_;
    std::string account_;
    SmscLog log_;
    LibraryFolder folder_;
    std::unique_ptr<telvora_test::LoadedLibrary> library_;
};

bool hasLine(const std::vector<SmscEntry>& log, const char* dir, const char* command) {
    return countOf(log, dir, command) > 0;
}

// After a send the bind stays (stay-bound's 10 minutes when not given): no unbind, and About
// says to what and since when; the next send with the same address, login and proxy goes on it,
// without a bind of its own. A change of any of them unbinds the kept bind and binds anew;
// stay-bound = 0 unbinds at the end of each send, as every send did before.
TEST_F(SmppChain, TheBindStaysForTheNextSendUnlessItsKeyChanged) {
    const Smsc& smsc = Smsc::get();
    struct Row {
        const char* what;
        std::string settings; // of both sends
        std::string url, pin; // of the second send; empty: as the first
        bool throughProxy;    // the second send
        int32_t second;       // its end
        size_t binds;         // in all
        bool firstUnbound;    // by the library, before the second bind
    };
    const Row rows[] = {
        {"the same", "", "", "", false, 0, 1, false},
        {"the same, stay-bound 30", "stay-bound = 30\r\n", "", "", false, 0, 1, false},
        {"another PIN", "", "", "Sm-0000", false, -1, 2, true},
        {"another url", "", smsc.tlsUrl, "", false, 0, 2, true},
        {"through the proxy", "", "", "", true, 0, 2, true},
        {"stay-bound 0", "stay-bound = 0\r\n", "", "", false, 0, 2, true},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        KeptLibrary kept("keep" + std::to_string(++n));
        kept.configure("", row.settings);
        ASSERT_EQ(kept.send(), 0);
        const std::wstring about = telvora_test::aboutOf(kept.library());
        std::vector<SmscEntry> first = kept.log();
        ASSERT_EQ(connectionsOf(first).size(), 1u);
        const std::string connection = first.front()["conn"];
        if (row.settings.find("stay-bound = 0") != std::string::npos) {
            first = kept.logOnce([&](const auto& log) { return closed(log, connection); });
            EXPECT_TRUE(hasLine(first, "in", "unbind"));
            EXPECT_NE(about.find(L"Not bound to the gateway now."), std::wstring::npos)
                << utf8(about);
        } else {
            EXPECT_FALSE(hasLine(first, "in", "unbind"));
            const std::wstring bound =
                L"Bound to " + widened(smsc.url) + L" as " + widened(kept.account()) + L" since ";
            EXPECT_NE(about.find(bound), std::wstring::npos) << utf8(about);
        }
        kept.configure(row.url, row.settings);
        EXPECT_EQ(kept.send(row.pin, row.throughProxy), row.second);
        std::vector<SmscEntry> log = kept.logOnce(
            [&](const auto& log) { return countOf(log, "in", "bind_transceiver") >= row.binds; });
        EXPECT_EQ(countOf(log, "in", "bind_transceiver"), row.binds);
        EXPECT_EQ(countOf(log, "in", "submit_sm"), row.second == 0 ? 2u : 1u);
        bool unboundFirst = false;
        for (const SmscEntry& e : log)
            if (e.is("in", "unbind") && e["conn"] == connection)
                unboundFirst = true;
        EXPECT_EQ(unboundFirst, row.firstUnbound);
        if (row.binds == 1) {
            EXPECT_EQ(connectionsOf(log).size(), 1u) << "the second send went on another bind";
        }
        for (const SmscEntry& e : log)
            EXPECT_NE(e["event"], "no-answer") << "a request of the SMSC's went unanswered";
    }
}

// While the library listens between sends, the SMSC's own requests are answered: its
// enquire_link, and the bind stands for the next send; its unbind, or the connection closed or
// reset under the bind, and the next send binds anew and goes.
TEST_F(SmppChain, WhileListeningTheSmscIsAnsweredAndItsEndMeansANewBind) {
    struct Row {
        const char* what;
        const char* action; // of the control port's session command
        const char* answer; // what the library sends back; empty: nothing
        size_t binds;
    };
    const Row rows[] = {
        {"its enquire_link", "enquire", "enquire_link_resp", 1},
        {"its unbind", "unbind", "unbind_resp", 2},
        {"the connection closed", "close", "", 2},
        {"the connection reset", "reset", "", 2},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        KeptLibrary kept("lsn" + std::to_string(++n));
        kept.configure("");
        ASSERT_EQ(kept.send(), 0);
        const std::string connection = kept.log().front()["conn"];
        smscControl("session", kept.account(), std::string("do=") + row.action);
        std::vector<SmscEntry> log = kept.logOnce([&](const auto& log) {
            return *row.answer ? hasLine(log, "in", row.answer) : closed(log, connection);
        });
        if (*row.answer) {
            EXPECT_TRUE(hasLine(log, "in", row.answer));
        }
        if (row.binds == 2) {
            EXPECT_TRUE(
                kept.logOnce([&](const auto& log) { return closed(log, connection); }).size() > 0);
        }
        EXPECT_EQ(kept.send(), 0);
        log = kept.log();
        EXPECT_EQ(countOf(log, "in", "bind_transceiver"), row.binds);
        EXPECT_EQ(countOf(log, "in", "submit_sm"), 2u);
        for (const SmscEntry& e : log)
            EXPECT_NE(e["event"], "no-answer") << "a request of the SMSC's went unanswered";
    }
}

} // namespace
