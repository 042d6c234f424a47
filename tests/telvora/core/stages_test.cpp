// The stages of a transaction: the status each one reports, and the share of the caller's
// progress bar it moves through.
#include "telvora/progress.h"
#include "telvora/stages.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A window that records the positions the library gives its bar, in order.
class RecordingBar {
  public:
    // Registering the class again fails for every later instance in the process; the result is
    // ignored because the first registration still serves. The window is message-only, so nothing
    // appears on screen.
    RecordingBar() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = record;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"RecordingBar";
        RegisterClassW(&wc);
        hwnd = CreateWindowExW(0, L"RecordingBar", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
        // The record outlives each window, so positions left by an earlier test must go before
        // this one starts.
        recorded().clear();
    }
    ~RecordingBar() { DestroyWindow(hwnd); }

    // The positions posted so far.
    std::vector<int> positions() {
        // Posted messages reach the window procedure only when the thread that created the window
        // takes them from its queue, so this must run on the test's own thread.
        MSG msg;
        while (PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        // Returns everything since construction, not just what is new: a second call repeats the
        // earlier positions.
        return recorded();
    }
    HWND hwnd;

  private:
    static LRESULT CALLBACK record(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == PBM_SETPOS)
            recorded().push_back(static_cast<int>(wParam));
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    // The window procedure is static and gets no object, so the list is static too. Two recording
    // bars alive at once would mix their positions.
    static std::vector<int>& recorded() {
        static std::vector<int> positions;
        return positions;
    }
};

struct Stage {
    const char* name;
    api::Status status;
    int from, to; // the stage's share of the bar
};

class StageShare : public ::testing::TestWithParam<Stage> {};

TEST_P(StageShare, IsReportedAndMovesTheBarThroughItsShare) {
    const Stage& c = GetParam();
    RecordingBar window;
    telvora::ProgressBar bar(window.hwnd);
    std::vector<api::Status> reported;
    telvora::Stages stages(
        bar, [&](api::Status s) { reported.push_back(s); }, nullptr, 1234);
    telvora::StageProgress progress = stages.enter(c.status);
    EXPECT_EQ(reported, std::vector<api::Status>{c.status});
    progress.at(50);
    progress.at(100);
    EXPECT_EQ(window.positions(), (std::vector<int>{c.from, (c.from + c.to) / 2, c.to}));
    // Beyond its ends the bar stays within the share.
    progress.at(-5);
    progress.at(250);
    EXPECT_EQ(window.positions(),
              (std::vector<int>{c.from, (c.from + c.to) / 2, c.to, c.from, c.to}));
    EXPECT_EQ(stages.deadline(), 1234u);
}

INSTANTIATE_TEST_SUITE_P(Stages, StageShare,
                         ::testing::Values(Stage{"connecting", api::Status::Connecting, 0, 20},
                                           Stage{"logging_in", api::Status::LoggingIn, 20, 45},
                                           Stage{"working", api::Status::Working, 45, 95}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgressBar, PostsOnlyChangesAndOnlyToAWindow) {
    RecordingBar window;
    telvora::ProgressBar bar(window.hwnd);
    // The first 0 must be posted although a new bar already stands there; only the repeats of 0
    // and 10 are swallowed.
    for (int position : {0, 0, 10, 10, 100})
        bar.moveTo(position);
    EXPECT_EQ(window.positions(), (std::vector<int>{0, 10, 100}));

    HWND gone = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    // The handle stays non-null after this but names no window. Moving such a bar, or one with a
    // null handle, must simply return; there is no position to check.
    DestroyWindow(gone);
    telvora::ProgressBar(gone).moveTo(50);
    telvora::ProgressBar(nullptr).moveTo(50);
}

TEST(Stages, SayWhyTheTransactionFails) {
    RecordingBar window;
    telvora::ProgressBar bar(window.hwnd);
    std::wstring why;
    telvora::Stages stages(
        bar, [](api::Status) {}, [&](const std::wstring& w) { why = w; }, 0);
    stages.explain(L"the gateway answered 403");
    EXPECT_EQ(why, L"the gateway answered 403");
    telvora::Stages silent(
        bar, [](api::Status) {}, nullptr, 0);
    silent.explain(L"nobody listens"); // and nothing breaks
}

} // namespace
