// A destination of several numbers, through the real chain (smsbox, bearerbox, the fake SMSC,
// its account at the gateway's default of one SMS per request) and through a gateway on
// loopback that refuses one of the numbers.
#include "telvora/recipients.h"
#include "tests/gateway_chain/chain.h"
#include "tests/gateway_chain/peers.h"
#include "tests/telvora/harness.h"
#include "tests/support/number_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

using namespace chain;

namespace {

// A GSM text of three parts (153 septets a part).
std::wstring threeParts() {
    // 400 lies between the 306 septets that two parts hold and the 459 that three hold.
    return numberedText(400, L"of a message to several");
}

// Takes a copy, so the caller's list keeps its order. Sorting drops no duplicates: a number served
// twice still makes the comparison fail.
std::vector<std::string> sorted(std::vector<std::string> list) {
    std::sort(list.begin(), list.end());
    return list;
}

class RecipientsChain : public ChainTest {};

// Each list goes to the gateway as typed into the destination field: every number gets the
// whole text once and the sender's history a line for each; or, when one entry is wrong or
// the list is too long, nothing goes anywhere and About says why.
TEST_F(RecipientsChain, EachNumberGetsTheWholeTextOnceOrNoneGetsIt) {
    const Services& s = Services::get();
    struct Case {
        const char* what;
        std::string destination;
        std::wstring text;
        std::vector<std::string> recipients; // none: refused before anything goes
        std::wstring about;                  // what About says of a refused one
    };
    const std::string three = "+40 700 000 002;+40700000003 , +40 7000 00004";
    const std::vector<std::string> threeNormalized = {"+40700000002", "+40700000003",
                                                      "+40700000004"};
    const Case cases[] = {
        {"three numbers written differently", three, L"to the three of you", threeNormalized, L""},
        {"a long text, in its parts, to each", three, threeParts(), threeNormalized, L""},
        {"one number typed three times",
         "+40 700 000 002; +40700000002, +40 7000 00002;",
         L"only once",
         {"+40700000002"},
         L""},
        {"as many numbers as one message may go to, three parts each",
         numberlist::typed(telvora::maxRecipients), threeParts(),
         numberlist::normalized(telvora::maxRecipients), L""},
        // One phone is one recipient, with "+" or "00" before its country code; its national
        // form is a number of its own (its country is not known).
        {"one phone written both ways, and in its national form",
         "+40 700 000 002; 0040 700 000 002; 0700 000 002; 0040700000002",
         L"once a phone",
         {"+40700000002", "0700000002"},
         L""},
        {"as many numbers as one message may go to, and one of them again with 00",
         numberlist::typed(telvora::maxRecipients) + "; 0040 700 000 111", L"sixteen phones",
         numberlist::normalized(telvora::maxRecipients), L""},
        {"one entry that is not a number",
         "+40 700 000 002; +40 7OO 000 003; +40700000004",
         L"never sent",
         {},
         L"\"+40 7OO 000 003\" in the destination is not a phone number"},
        {"one number more than one message may go to",
         numberlist::typed(telvora::maxRecipients + 1),
         L"never sent",
         {},
         L"holds " + std::to_wstring(telvora::maxRecipients + 1) +
             L" numbers; a message goes to at most " + std::to_wstring(telvora::maxRecipients)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        telvora_test::ScratchHome home;
        LibraryFolder folder(L"recipients", TELVORA_DLL_PATH);
        folder.configure("[gateway]\r\nurl = " + s.sendsmsUrl + "\r\n");
        size_t before = received().size();
        telvora_test::LoadedLibrary library(folder.dll().c_str());
        ASSERT_TRUE(library.ok());
        const std::string text = ansi(c.text);
        EXPECT_EQ(library.transact(s.accountUser.c_str(), s.accountPin.c_str(),
                                   c.destination.c_str(), text.c_str()),
                  c.recipients.empty() ? -1 : 0);

        auto arrived = receivedSince(before);
        std::vector<std::string> to;
        for (const Delivered& message : arrived) {
            to.push_back(message.to);
            EXPECT_EQ(message.from, s.accountUser);
            EXPECT_EQ(message.text, c.text) << utf8(message.text);
        }
        EXPECT_EQ(sorted(to), sorted(c.recipients));
        if (c.recipients.empty()) {
            EXPECT_TRUE(home.files().empty()) << "a refused list went into the history";
            std::wstring about = telvora_test::aboutOf(library);
            EXPECT_NE(about.find(c.about), std::wstring::npos) << utf8(about);
            continue;
        }
        ASSERT_EQ(
            library.transact(s.accountUser.c_str(), "", "", "", api::RequestKind::FetchHistory), 0);
        auto lines = telvora_test::lines(library.history());
        ASSERT_EQ(lines.size(), c.recipients.size());
        for (const std::string& number : c.recipients) {
            std::string line = ", to " + number + ", " + text + "  [0: Accepted for delivery]";
            EXPECT_EQ(std::count_if(
                          lines.begin(), lines.end(),
                          [&](const std::string& l) { return l.find(line) != std::string::npos; }),
                      1)
                << number;
        }
    }
}

// One request as the hostile gateway below saw it: the number and the part.
struct Seen {
    std::string to;
    int part;
    // Compares number and part together, which lets the gateway below refuse a single part of a
    // single number.
    bool operator==(const Seen&) const = default;
};

// Gives the requests in the order they came, from the whole record so far. The pattern wants the
// UDH header right after the number and a total of 03 parts; the reference byte may be anything.
// "050003A70302" gives part 2. Requests of another shape are left out silently, so the test counts
// the POSTs separately.
std::vector<Seen> requestsIn(const std::string& received) {
    static const std::regex request(
        R"(X-Kannel-To: (\+?\d+)\r\nX-Kannel-UDH: 050003[0-9A-F]{2}03([0-9A-F]{2}))");
    std::vector<Seen> seen;
    // The part is two hex digits, hence base 16.
    for (std::sregex_iterator m(received.begin(), received.end(), request), end; m != end; ++m)
        seen.push_back({(*m)[1], std::stoi((*m)[2], nullptr, 16)});
    return seen;
}

// A gateway that refuses one number (at its first part, or at its second): the send fails,
// the numbers beside it get the whole message, no part goes twice, and the history and About
// say who got it. The numbers go side by side, each one's parts in order.
TEST_F(RecipientsChain, ANumberRefusedGetsNothingMoreAndTheOthersGetItOnce) {
    struct Case {
        const char* what;
        int refusedPart; // of +40700000003
        std::vector<Seen> requests;
        std::string refusedLine; // in the history; empty: none
        std::wstring about;
    };
    const Case cases[] = {
        {"refused at its first part",
         1,
         {{"+40700000002", 1},
          {"+40700000002", 2},
          {"+40700000002", 3},
          {"+40700000003", 1},
          {"+40700000004", 1},
          {"+40700000004", 2},
          {"+40700000004", 3}},
         "",
         L"to +40700000003: the gateway answered 400: Number barred (0 of 3 parts went). Sent to: "
         L"+40700000002, +40700000004. Not sent to: +40700000003."},
        {"refused at its second part",
         2,
         {{"+40700000002", 1},
          {"+40700000002", 2},
          {"+40700000002", 3},
          {"+40700000003", 1},
          {"+40700000003", 2},
          {"+40700000004", 1},
          {"+40700000004", 2},
          {"+40700000004", 3}},
         ", to +40700000003, ",
         L"to +40700000003: the gateway answered 400: Number barred (1 of 3 parts went). Sent to: "
         L"+40700000002, +40700000004. Not sent to: +40700000003 (1 of 3 parts)."},
    };
    const std::wstring text = threeParts();
    const std::string ansiText = ansi(text);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Peer gateway([&](SOCKET client, Peer& peer) {
            std::string request;
            while (readRequest(client, peer, &request)) {
                auto seen = requestsIn(request);
                bool refuse = seen.size() == 1 && seen[0] == Seen{"+40700000003", c.refusedPart};
                std::string body = refuse ? "Number barred" : "0: Accepted for delivery";
                sendAnswer(client, refuse ? "HTTP/1.1 400 Bad Request" : "HTTP/1.1 202 Accepted",
                           body);
            }
        });
        ASSERT_NE(gateway.port(), 0);
        telvora_test::ScratchHome home;
        LibraryFolder folder(L"refusing", TELVORA_DLL_PATH);
        folder.configure("[gateway]\r\nurl = http://127.0.0.1:" + std::to_string(gateway.port()) +
                         "/cgi-bin/sendsms\r\n");
        telvora_test::LoadedLibrary library(folder.dll().c_str());
        ASSERT_TRUE(library.ok());
        ASSERT_EQ(library.transact("+40 700 000 001", "1234",
                                   "+40 700 000 002; +40 700 000 003; +40 700 000 004",
                                   ansiText.c_str()),
                  -1);
        auto seen = requestsIn(gateway.received());
        size_t posts = 0;
        for (size_t at = gateway.received().find("POST "); at != std::string::npos;
             at = gateway.received().find("POST ", at + 1))
            ++posts;
        EXPECT_EQ(posts, seen.size()) << "a request that the test could not read";
        // Each number's parts in order, each once; the numbers side by side.
        std::vector<Seen> inOrder;
        for (const char* number : {"+40700000002", "+40700000003", "+40700000004"})
            for (const Seen& s : seen)
                if (s.to == number)
                    inOrder.push_back(s);
        ASSERT_EQ(inOrder.size(), c.requests.size()) << gateway.received();
        for (size_t i = 0; i < inOrder.size(); ++i)
            EXPECT_TRUE(inOrder[i] == c.requests[i])
                << i << ": " << inOrder[i].to << " " << inOrder[i].part;

        std::wstring about = telvora_test::aboutOf(library);
        EXPECT_NE(about.find(c.about), std::wstring::npos) << utf8(about);

        ASSERT_EQ(
            library.transact("+40 700 000 001", "1234", "", "", api::RequestKind::FetchHistory), 0);
        auto lines = telvora_test::lines(library.history());
        std::vector<std::string> expected = {
            ", to +40700000004, " + ansiText + "  [0: Accepted for delivery]  [3 SMS]",
            ", to +40700000002, " + ansiText + "  [0: Accepted for delivery]  [3 SMS]"};
        if (!c.refusedLine.empty())
            expected.insert(expected.begin() + 1,
                            c.refusedLine + ansiText +
                                "  [0: Accepted for delivery]  [1 of 3 SMS went]");
        ASSERT_EQ(lines.size(), expected.size()) << library.history();
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
    }
}

} // namespace
