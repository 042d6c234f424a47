// The account histories that TELVORA.dll keeps: what a fetch hands out, across loads of the
// library, with two programs writing at once, and what never goes into the store.
#include <winsock2.h>

#include "telvora/recipients.h"
#include "tests/telvora/accepting_gateway.h"
#include "tests/telvora/harness.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <regex>

using namespace telvora_test;

namespace {

constexpr const char* own = "+49 170 1234567";
constexpr const char* account = "+491701234567";

// "2024-05-01 12:34:56, to +491517654321, text"
std::smatch parse(const std::string& line) {
    static const std::regex form(R"(^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d), (to|from) (\+?\d+), (.*)$)");
    std::smatch m;
    std::regex_match(line, m, form);
    return m;
}

class TelvoraHistory : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(library.ok()); }
    // Each test starts with a fresh load: the last one's worker has let the library go.
    void TearDown() override {
        library.unload();
        EXPECT_TRUE(waitFor([] { return !loaded(); }));
    }
    std::string fetch(LoadedLibrary& from, const char* number = own) {
        EXPECT_EQ(from.transact(number, "1234", "", "", api::RequestKind::FetchHistory), 0);
        return from.history();
    }

    ScratchHome home;
    LoadedLibrary library;
};

TEST_F(TelvoraHistory, FetchShowsSentMessagesNewestFirstOneLineEach) {
    EXPECT_EQ(fetch(library), "") << "a new account has no history";
    EXPECT_EQ(library.getHistoryLength(), 0);

    ASSERT_EQ(library.transact(own, "1234", "0151 7654321", "first"), 0);
    // The same account typed without blanks.
    ASSERT_EQ(library.transact("+491701234567", "1234", "+44 20 7946 0000", "second\r\nline"), 0);
    std::string text = fetch(library);

    EXPECT_EQ(library.getHistoryLength(), static_cast<int32_t>(text.size()));
    EXPECT_FALSE(text.ends_with("\r\n"));
    auto history = lines(text);
    ASSERT_EQ(history.size(), 2u) << text;
    auto newest = parse(history[0]), oldest = parse(history[1]);
    ASSERT_FALSE(newest.empty()) << history[0];
    ASSERT_FALSE(oldest.empty()) << history[1];
    EXPECT_EQ(newest[2], "to");
    EXPECT_EQ(newest[3], "+442079460000");
    EXPECT_EQ(newest[4], "second  line  [1 SMS]")
        << "a line break in a message must not split its line";
    EXPECT_EQ(oldest[3], "01517654321");
    EXPECT_EQ(oldest[4], "first  [1 SMS]");
    EXPECT_GE(newest[1], oldest[1]);
}

TEST_F(TelvoraHistory, DestinationReceivesTheMessageInItsOwnHistory) {
    ASSERT_EQ(library.transact(own, "1234", "0151 7654321", "hello there"), 0);
    auto history = lines(fetch(library, "01517654321"));
    ASSERT_EQ(history.size(), 1u);
    auto line = parse(history[0]);
    ASSERT_FALSE(line.empty()) << history[0];
    EXPECT_EQ(line[2], "from");
    EXPECT_EQ(line[3], account);
    EXPECT_EQ(line[4], "hello there  [1 SMS]");
}

// A long text is kept whole with the number of SMS it took; one of more SMS than a message
// may take is refused, said why in About, and kept nowhere.
TEST_F(TelvoraHistory, ALongTextIsKeptWholeWithItsSmsUpToTheMostOneMessageMayTake) {
    const struct {
        const char* what;
        std::string text;
        int32_t status;
        const char* ending; // of the history line; or of About's reason when refused
    } cases[] = {
        {"161 GSM characters: two SMS", std::string(161, 'a'), 0, "  [2 SMS]"},
        {"1,530 GSM characters: ten SMS", std::string(1530, 'b'), 0, "  [10 SMS]"},
        {"1,531 GSM characters: eleven", std::string(1531, 'c'), -1,
         "the text takes 11 SMS; one message may take 10 at most"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(library.transact(own, "1234", "0151 7654321", c.text.c_str()), c.status);
        if (c.status == 0) {
            auto history = lines(fetch(library));
            ASSERT_FALSE(history.empty());
            EXPECT_TRUE(history[0].ends_with(", " + c.text + c.ending)) << history[0];
        } else {
            std::wstring about = aboutOf(library);
            EXPECT_NE(about.find(std::wstring(c.ending, c.ending + std::strlen(c.ending))),
                      std::wstring::npos)
                << std::string(about.begin(), about.end());
            for (const std::string& line : lines(fetch(library)))
                EXPECT_EQ(line.find(c.text), std::string::npos) << "the refused text was kept";
        }
    }
}

// An empty text is no message: each gateway, the embedded one and one over HTTP, refuses it
// before anything goes or is written, and About says why. A text of blanks, or a lone line
// break, is a message as any other.
TEST(TelvoraMessageText, AnEmptyOneIsRefusedByEveryGatewayAndABlankOneGoes) {
    const struct {
        const char* what;
        const char* text;
        const char* shown; // in the history line; nullptr: refused
    } cases[] = {
        {"empty", "", nullptr},
        {"one blank", " ", " "},
        {"a lone CR LF", "\r\n", "  "},
    };
    for (bool overHttp : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(overHttp ? "over HTTP: " : "embedded: ") + c.what);
            AcceptingGateway gateway;
            CopiedLibrary copy(overHttp ? std::optional<std::string>(
                                              "[gateway]\r\nurl = " + gateway.url() + "\r\n")
                                        : std::nullopt);
            LoadedLibrary library((copy.folder / L"TELVORA.dll").c_str());
            ASSERT_TRUE(library.ok());
            EXPECT_EQ(library.transact(own, "1234", "0151 7654321", c.text), c.shown ? 0 : -1);
            if (!c.shown) {
                EXPECT_FALSE(gateway.asked()) << "it went to the gateway";
                EXPECT_TRUE(copy.home.files().empty()) << "it went into a history";
                std::wstring about = aboutOf(library);
                EXPECT_NE(about.find(L"Last transaction failed: the text is empty"),
                          std::wstring::npos)
                    << std::string(about.begin(), about.end());
                continue;
            }
            EXPECT_EQ(gateway.accepted(), overHttp ? 1 : 0);
            ASSERT_EQ(library.transact(own, "1234", "", "", api::RequestKind::FetchHistory), 0);
            auto history = lines(library.history());
            ASSERT_EQ(history.size(), 1u);
            EXPECT_NE(history[0].find(", to 01517654321, " + std::string(c.shown) + "  ["),
                      std::string::npos)
                << history[0];
            EXPECT_TRUE(history[0].ends_with("  [1 SMS]")) << history[0];
        }
    }
}

// A destination of several numbers: the sender's history gets a line to each of them and each
// of theirs a line from the sender, a number typed twice once; a list with a bad entry or with
// more numbers than one message may go to writes nothing anywhere, and About says why.
TEST_F(TelvoraHistory, EachNumberOfAListGetsTheMessageOnceOrNoneDoes) {
    std::string overTheCap;
    for (size_t i = 0; i <= telvora::maxRecipients; ++i)
        overTheCap.append("+40 700 000 1").append(std::to_string(10 + i)).append(", ");
    struct Case {
        const char* what;
        std::string destination;
        std::vector<std::string> recipients; // none: refused
        std::wstring about;                  // what About says of a refused one
    };
    const Case cases[] = {
        {"three entries, one number twice",
         "0151 7654321; +44 20 7946 0000, 0151 765 4321",
         {"01517654321", "+442079460000"},
         L""},
        {"an entry that is not a number",
         "0151 7654321; +44 2O 7946 0000",
         {},
         L"\"+44 2O 7946 0000\" in the destination is not a phone number"},
        {"one more number than allowed",
         overTheCap,
         {},
         L"at most " + std::to_wstring(telvora::maxRecipients)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchHome scratch;
        ASSERT_EQ(library.transact(own, "1234", c.destination.c_str(), "to all of you"),
                  c.recipients.empty() ? -1 : 0);
        if (c.recipients.empty()) {
            EXPECT_TRUE(scratch.files().empty()) << "a refused list went into a history";
            std::wstring about = aboutOf(library);
            EXPECT_NE(about.find(c.about), std::wstring::npos);
            continue;
        }
        auto sent = lines(fetch(library));
        ASSERT_EQ(sent.size(), c.recipients.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            auto line = parse(sent[i]);
            ASSERT_FALSE(line.empty()) << sent[i];
            EXPECT_EQ(line[2], "to");
            // Newest first: the list's last number on top.
            EXPECT_EQ(line[3], c.recipients[c.recipients.size() - 1 - i]);
            EXPECT_EQ(line[4], "to all of you  [1 SMS]");
        }
        for (const std::string& number : c.recipients) {
            auto received = lines(fetch(library, number.c_str()));
            ASSERT_EQ(received.size(), 1u) << number;
            auto line = parse(received[0]);
            ASSERT_FALSE(line.empty()) << received[0];
            EXPECT_EQ(line[2], "from");
            EXPECT_EQ(line[3], account);
            EXPECT_EQ(line[4], "to all of you  [1 SMS]");
        }
    }
}

TEST_F(TelvoraHistory, HistoryWrittenNeverExceedsTheLengthLastReported) {
    ASSERT_EQ(library.transact(own, "1234", "0151 7654321", "short"), 0);
    std::string first = fetch(library); // asks the length: the caller sizes its buffer by it
    int32_t length = library.getHistoryLength();
    ASSERT_EQ(length, static_cast<int32_t>(first.size()));

    // Another fetch ends with a longer history before the caller fills its buffer.
    ASSERT_EQ(library.transact(own, "1234", "0151 7654321", "a much longer message"), 0);
    ASSERT_EQ(library.transact(own, "1234", "", "", api::RequestKind::FetchHistory), 0);
    std::string buffer(static_cast<size_t>(length) + 2, '\x7f');
    library.getHistory(buffer.data());
    EXPECT_EQ(buffer.substr(0, length), first);
    EXPECT_EQ(buffer[length], '\0');
    EXPECT_EQ(buffer[length + 1], '\x7f') << "wrote past text + NUL";

    // Asking again hands out the new history, newest first.
    auto now = lines(library.history());
    ASSERT_EQ(now.size(), 2u);
    EXPECT_TRUE(now[0].ends_with("a much longer message  [1 SMS]"));
}

TEST_F(TelvoraHistory, HistoryOutlivesTheLibrary) {
    ASSERT_EQ(library.transact(own, "1234", "0151 7654321", "before unloading"), 0);
    library.unload();
    ASSERT_TRUE(waitFor([] { return !loaded(); }));

    LoadedLibrary again;
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.getHistoryLength(), 0) << "not a fresh load";
    auto history = lines(fetch(again));
    ASSERT_EQ(history.size(), 1u);
    EXPECT_TRUE(history[0].ends_with(", before unloading  [1 SMS]"));
}

TEST_F(TelvoraHistory, TwoProgramsWritingAtOnceLoseNothing) {
    // Two processes send into the same account (and the same destination) at the same time.
    const int each = 3;
    std::wstring client = besideMe(L"telvora_client.exe");
    HANDLE a = start(client, L"send \"+49 170 1234567\" 01517654321 3 writer-A");
    HANDLE b = start(client, L"send +491701234567 01517654321 3 writer-B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(finish(a), 0u);
    EXPECT_EQ(finish(b), 0u);

    for (const char* number : {own, "01517654321"}) {
        SCOPED_TRACE(number);
        auto history = lines(fetch(library, number));
        ASSERT_EQ(history.size(), 2u * each);
        std::vector<std::string> texts;
        for (auto& line : history) {
            auto m = parse(line);
            ASSERT_FALSE(m.empty()) << line;
            texts.push_back(m[4]);
        }
        std::sort(texts.begin(), texts.end());
        EXPECT_EQ(texts, (std::vector<std::string>{"writer-A 1  [1 SMS]", "writer-A 2  [1 SMS]",
                                                   "writer-A 3  [1 SMS]", "writer-B 1  [1 SMS]",
                                                   "writer-B 2  [1 SMS]", "writer-B 3  [1 SMS]"}));
    }
}

TEST_F(TelvoraHistory, NoPinOrProxyPasswordReachesTheStore) {
    const char* pin = "PIN-8472-secret";
    const char* proxyUser = "proxy-user-7731";
    const char* proxyPassword = "proxy-pass-5519";
    library.setProxy("proxy.example:8080", proxyUser, proxyPassword);
    library.send(own, pin, "0151 7654321", "hello", api::RequestKind::Send, nullptr);
    ASSERT_EQ(library.waitForEnd(), 0);
    library.setProxy("proxy.example:8080", proxyUser, proxyPassword);
    library.send(own, pin, "", "", api::RequestKind::FetchHistory, nullptr);
    ASSERT_EQ(library.waitForEnd(), 0);
    std::string history = library.history();
    ASSERT_NE(history.find("hello"), std::string::npos);

    auto files = home.files();
    ASSERT_FALSE(files.empty());
    for (auto& [path, bytes] : files) {
        for (const char* secret : {pin, proxyUser, proxyPassword})
            EXPECT_EQ(bytes.find(secret), std::string::npos) << secret << " in " << path;
    }
    for (const char* secret : {pin, proxyUser, proxyPassword})
        EXPECT_EQ(history.find(secret), std::string::npos) << secret << " in the history";
}

} // namespace
