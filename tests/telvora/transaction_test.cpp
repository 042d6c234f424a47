// TELVORA.dll driven directly: transaction statuses, progress, refusal of a second send,
// rejected input, and unloading or ending the process in the middle of a transaction.
#include "tests/telvora/harness.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

using namespace telvora_test;

namespace {

constexpr const char* own = "+49 170 1234567";
constexpr const char* destination = "+49 151 7654321";

class TelvoraTransaction : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(library.ok()) << "TELVORA.dll or one of its entry points is missing";
    }
    // Each test starts with a fresh load: the last one's worker has let the library go.
    void TearDown() override {
        library.unload();
        // The worker of a last transaction releases the library as it ends.
        EXPECT_TRUE(waitFor([] { return !loaded(); })) << "the library stays loaded";
    }

    // Every status seen, each change once, from TELVORA_Send to the end of the transaction.
    std::vector<int32_t> statusesOf(api::RequestKind kind) {
        library.setProxy("", "", "");
        library.send(own, "1234", destination, "hello", kind, nullptr);
        std::vector<int32_t> seen{library.getSendStat()};
        waitFor([&] {
            int32_t now = library.getSendStat();
            if (now != seen.back())
                seen.push_back(now);
            return now == 0 || now == -1;
        });
        return seen;
    }

    ScratchHome home;
    LoadedLibrary library;
};

// A progress bar of the test's own thread, for the library to move.
class ProgressBarWindow {
  public:
    ProgressBarWindow() {
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&icc);
        hwnd = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_POPUP, 0, 0, 200, 20, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
        SendMessageW(hwnd, PBM_SETRANGE32, 0, 100);
    }
    ~ProgressBarWindow() { DestroyWindow(hwnd); }
    int position() const { return static_cast<int>(SendMessageW(hwnd, PBM_GETPOS, 0, 0)); }
    HWND hwnd;
};

TEST_F(TelvoraTransaction, StatusIsZeroBeforeAnyTransaction) {
    EXPECT_EQ(library.getSendStat(), 0);
    EXPECT_EQ(library.getHistoryLength(), 0);
}

TEST_F(TelvoraTransaction, SendGoesThroughEachStageInOrder) {
    // The first status is read right after TELVORA_Send returned: the transaction runs on.
    EXPECT_EQ(statusesOf(api::RequestKind::Send), (std::vector<int32_t>{1, 2, 3, 0}));
}

TEST_F(TelvoraTransaction, FetchGoesThroughEachStageInOrder) {
    EXPECT_EQ(statusesOf(api::RequestKind::FetchHistory), (std::vector<int32_t>{1, 2, 3, 0}));
}

TEST_F(TelvoraTransaction, ProgressBarClimbsToHundredOnSuccess) {
    ProgressBarWindow bar;
    SendMessageW(bar.hwnd, PBM_SETPOS, 40, 0);
    library.setProxy("", "", "");
    library.send(own, "1234", destination, "hello", api::RequestKind::Send, bar.hwnd);
    std::vector<int> positions;
    waitFor([&] {
        positions.push_back(bar.position());
        return library.getSendStat() == 0 || library.getSendStat() == -1;
    });
    ASSERT_EQ(library.getSendStat(), 0);
    pumpPending(); // the last posts arrive before status 0 is set; run them
    EXPECT_EQ(bar.position(), 100);
    // It starts again from 0 and never goes back on its way up.
    auto climb = std::find(positions.begin(), positions.end(), 0);
    ASSERT_NE(climb, positions.end()) << "the bar was not reset at the start";
    EXPECT_TRUE(std::is_sorted(climb, positions.end()));
    EXPECT_GT(std::count_if(climb, positions.end(), [](int p) { return p > 0 && p < 100; }), 0)
        << "no progress between start and end";
}

TEST_F(TelvoraTransaction, HandleThatIsNoLongerAWindowIsLeftAlone) {
    HWND gone = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    DestroyWindow(gone);
    EXPECT_EQ(library.transact(own, "1234", destination, "hello", api::RequestKind::Send, gone), 0);
    EXPECT_EQ(library.transact(own, "1234", destination, "hello", api::RequestKind::Send,
                               reinterpret_cast<HWND>(static_cast<INT_PTR>(0x12345))),
              0);
}

TEST_F(TelvoraTransaction, SecondSendWhileOneRunsIsRefusedAndTheFirstRunsOn) {
    ProgressBarWindow firstBar, secondBar;
    SendMessageW(secondBar.hwnd, PBM_SETPOS, 33, 0);
    library.setProxy("", "", "");
    library.send(own, "1234", destination, "first", api::RequestKind::Send, firstBar.hwnd);
    ASSERT_TRUE(waitFor([&] { return library.getSendStat() == 2; }));

    // A request that would fail at once if it were taken: a malformed proxy and a bad number.
    library.setProxy("no port", "", "");
    library.send("not a number", "", destination, "second", api::RequestKind::Send, secondBar.hwnd);
    EXPECT_EQ(library.getSendStat(), 2) << "the caller sees the running transaction";
    library.setProxy("", "", "");

    EXPECT_EQ(library.waitForEnd(), 0);
    pumpPending();
    EXPECT_EQ(firstBar.position(), 100);
    EXPECT_EQ(secondBar.position(), 33) << "the refused request's bar was moved";

    // Only the first message was delivered; the library takes the next transaction again.
    ASSERT_EQ(library.transact(own, "1234", "", "", api::RequestKind::FetchHistory), 0);
    auto history = lines(library.history());
    ASSERT_EQ(history.size(), 1u);
    EXPECT_NE(history[0].find("first"), std::string::npos);
}

struct BadInput {
    const char* name;
    const char* own;
    const char* pin;
    const char* destination;
    int32_t kind; // as it crosses to the library: any value, not only the two kinds
    const char* proxy;
};

const BadInput badInputs[] = {
    {"own number with letters", "+49 17O 1234567", "1234", destination, 0, ""},
    {"own number as a word", "abc", "1234", destination, 0, ""},
    {"own number empty", "", "1234", destination, 0, ""},
    {"own number with a plus inside", "49+1701234567", "1234", destination, 0, ""},
    {"own number too short", "12", "1234", destination, 0, ""},
    {"own number bad on a fetch", "abc", "1234", "", 1, ""},
    {"PIN empty", own, "", destination, 0, ""},
    {"PIN blank", own, "   ", destination, 0, ""},
    {"PIN empty on a fetch", own, "", "", 1, ""},
    {"destination with letters", own, "1234", "0151 76543x1", 0, ""},
    {"destination empty", own, "1234", "", 0, ""},
    {"destination two plus signs", own, "1234", "++49151", 0, ""},
    {"request kind unknown", own, "1234", destination, 2, ""},
    {"proxy without port", own, "1234", destination, 0, "proxy.example"},
    {"proxy with empty port", own, "1234", destination, 0, "proxy.example:"},
    {"proxy without host", own, "1234", destination, 0, ":8080"},
    {"proxy port zero", own, "1234", destination, 0, "proxy.example:0"},
    {"proxy port too big", own, "1234", destination, 0, "proxy.example:65536"},
    {"proxy port not a number", own, "1234", destination, 0, "proxy.example:80a"},
    {"proxy with two ports", own, "1234", destination, 0, "proxy.example:80:81"},
    {"proxy host with a blank", own, "1234", destination, 0, "proxy example:8080"},
    {"proxy malformed on a fetch", own, "1234", "", 1, "proxy.example"},
};

class TelvoraBadInput : public TelvoraTransaction,
                        public ::testing::WithParamInterface<BadInput> {};

TEST_P(TelvoraBadInput, FailsTheTransactionAndDeliversNothing) {
    const BadInput& c = GetParam();
    library.setProxy(c.proxy, "", "");
    library.send(c.own, c.pin, c.destination, "never delivered",
                 static_cast<api::RequestKind>(c.kind), nullptr);
    EXPECT_EQ(library.waitForEnd(), -1);
    EXPECT_TRUE(home.files().empty()) << "something was delivered";
}

INSTANTIATE_TEST_SUITE_P(Inputs, TelvoraBadInput, ::testing::ValuesIn(badInputs),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

struct GoodProxy {
    const char* name;
    const char* server;
    const char* user;
    const char* password;
};

class TelvoraGoodProxy : public TelvoraTransaction,
                         public ::testing::WithParamInterface<GoodProxy> {};

TEST_P(TelvoraGoodProxy, IsAccepted) {
    library.setProxy(GetParam().server, GetParam().user, GetParam().password);
    library.send(own, "1234", destination, "through a proxy", api::RequestKind::Send, nullptr);
    EXPECT_EQ(library.waitForEnd(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Proxies, TelvoraGoodProxy,
    ::testing::Values(GoodProxy{"name_and_user", "proxy.example:8080", "user", "password"},
                      GoodProxy{"address_between_blanks", " 10.0.0.1:3128 ", "", ""},
                      GoodProxy{"ipv6_password_without_a_user", "[::1]:3128", "",
                                "password without a user"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TelvoraTransaction, ProxyTextsAreCopiedNotKept) {
    // The caller's texts live only for the call: change them before the transaction reads them.
    char server[] = "proxy:8080";
    library.setProxy(server, "", "");
    server[5] = '?';
    library.send(own, "1234", destination, "hello", api::RequestKind::Send, nullptr);
    EXPECT_EQ(library.waitForEnd(), 0);
}

TEST_F(TelvoraTransaction, UnloadingDuringATransactionWaitsForItsEnd) {
    library.setProxy("", "", "");
    library.send(own, "1234", destination, "sent while unloading", api::RequestKind::Send, nullptr);
    library.unload();
    EXPECT_TRUE(loaded()) << "unloaded under the running worker";
    // The worker finishes the send (it lands in the store), then lets the library go.
    EXPECT_TRUE(waitFor([] { return !loaded(); }));
    bool delivered = false;
    for (auto& [path, bytes] : home.files())
        delivered = delivered || bytes.find("sent while unloading") != std::string::npos;
    EXPECT_TRUE(delivered);
}

TEST_F(TelvoraTransaction, RepeatedLoadsAndTransactionsLeakNoHandles) {
    auto cycle = [&] {
        LoadedLibrary again;
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(again.transact(own, "1234", destination, "hello"), 0);
        EXPECT_EQ(again.transact(own, "1234", "", "", api::RequestKind::FetchHistory), 0);
        again.history();
    };
    library.unload();
    cycle(); // the first one may set up what the process keeps anyway
    ASSERT_TRUE(waitFor([] { return !loaded(); }));
    DWORD before = 0, after = 0;
    ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &before));
    for (int i = 0; i < 3; ++i) {
        cycle();
        ASSERT_TRUE(waitFor([] { return !loaded(); }));
    }
    ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &after));
    EXPECT_LE(after, before);
}

class TelvoraProcessEnd : public ::testing::TestWithParam<int32_t> {};

TEST_P(TelvoraProcessEnd, EndingTheProcessInTheStageIsClean) {
    ScratchHome home;
    HANDLE client =
        start(besideMe(L"telvora_client.exe"), L"exit-at " + std::to_wstring(GetParam()));
    ASSERT_NE(client, nullptr);
    // 7: the client's own exit; a crash or a hang at exit shows as another code.
    EXPECT_EQ(finish(client), 7u);
    // Whatever the store holds is whole lines.
    for (auto& [path, bytes] : home.files())
        EXPECT_TRUE(bytes.empty() || bytes.ends_with("\r\n")) << path;
}

INSTANTIATE_TEST_SUITE_P(Stages, TelvoraProcessEnd, ::testing::Values(1, 2, 3));

} // namespace
