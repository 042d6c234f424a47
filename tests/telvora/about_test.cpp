// TELVORA_About: a modal window owned by the caller's active window that names the library,
// its version and the gateway in use.
#include "tests/telvora/harness.h"

#include "tests/support/monitors.h"
#include "tests/support/scale_check.h"

#include <gtest/gtest.h>

#include <functional>

using namespace telvora_test;

namespace {

// What the test's timer saw while TELVORA_About ran its own message loop.
struct Seen {
    HWND about = nullptr;
    HWND owner = nullptr;
    bool ownerEnabled = true;
    std::wstring caption;
    std::wstring texts;
    bool quitInstead = false;          // end the display with WM_QUIT instead of its OK button
    std::function<void(HWND)> inspect; // run on the window while it shows
};
Seen seen;
HWND mainWindow = nullptr;

BOOL CALLBACK collectText(HWND child, LPARAM) {
    wchar_t text[256];
    GetWindowTextW(child, text, 256);
    seen.texts += text;
    seen.texts += L"\n";
    return TRUE;
}

BOOL CALLBACK findAbout(HWND hwnd, LPARAM) {
    if (hwnd == mainWindow || !IsWindowVisible(hwnd))
        return TRUE;
    seen.about = hwnd;
    return FALSE;
}

void CALLBACK onTick(HWND, UINT, UINT_PTR timer, DWORD) {
    EnumThreadWindows(GetCurrentThreadId(), findAbout, 0);
    if (!seen.about)
        return;
    KillTimer(nullptr, timer);
    seen.owner = GetWindow(seen.about, GW_OWNER);
    seen.ownerEnabled = IsWindowEnabled(mainWindow);
    wchar_t caption[256];
    GetWindowTextW(seen.about, caption, 256);
    seen.caption = caption;
    EnumChildWindows(seen.about, collectText, 0);
    if (seen.inspect)
        seen.inspect(seen.about);
    if (seen.quitInstead)
        PostQuitMessage(5);
    else
        PostMessageW(GetDlgItem(seen.about, IDOK), BM_CLICK, 0, 0);
}

// Closes a display that the test could not close, so that a failure does not hang the run.
void CALLBACK onDeadline(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    EnumThreadWindows(GetCurrentThreadId(), findAbout, 0);
    if (seen.about)
        DestroyWindow(seen.about);
}

class TelvoraAbout : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(library.ok());
        seen = Seen{};
        mainWindow =
            CreateWindowExW(0, L"STATIC", L"caller", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                            400, 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        SetActiveWindow(mainWindow);
        pumpPending();
        ASSERT_EQ(GetActiveWindow(), mainWindow);
    }
    void TearDown() override { DestroyWindow(mainWindow); }

    void runAbout() {
        SetTimer(nullptr, 0, 20, onTick);
        UINT_PTR deadline = SetTimer(nullptr, 0, 10000, onDeadline);
        library.about();
        KillTimer(nullptr, deadline);
    }

    LoadedLibrary library;
};

TEST_F(TelvoraAbout, IsModalOverTheActiveWindowAndNamesLibraryVersionAndGateway) {
    runAbout();
    ASSERT_NE(seen.about, nullptr) << "no window shown";
    EXPECT_EQ(seen.owner, mainWindow);
    EXPECT_FALSE(seen.ownerEnabled) << "the owner stayed usable: not modal";
    EXPECT_NE((seen.caption + seen.texts).find(L"TELVORA"), std::wstring::npos);
    EXPECT_NE(seen.texts.find(L"" TELVORA_VERSION), std::wstring::npos) << seen.texts;
    EXPECT_NE(seen.texts.find(L"embedded gateway"), std::wstring::npos) << seen.texts;

    // Its OK button ended it: the window is gone and the owner usable again.
    EXPECT_FALSE(IsWindow(seen.about));
    EXPECT_TRUE(IsWindowEnabled(mainWindow));
}

TEST_F(TelvoraAbout, QuitMessageDuringTheDisplayReachesTheCallersLoop) {
    seen.quitInstead = true;
    runAbout();
    ASSERT_NE(seen.about, nullptr);
    EXPECT_FALSE(IsWindow(seen.about));
    EXPECT_TRUE(IsWindowEnabled(mainWindow));
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 5u);
}

// Where the window opens on two monitors (tests/support/on-display.sh two-monitors; skipped
// on one): on its owner's monitor, or without an owner on the monitor the mouse is on, never
// on the primary one for want of knowing better.
class TelvoraAboutOnTwoMonitors : public TelvoraAbout {};

struct Placement {
    const char* name;
    bool owner;          // the caller has an active window; without one, the mouse is there instead
    POINT fromFarCorner; // its top-left, from the bottom-right of the second monitor's work area
    enum { OnOwner, OnSecondMonitor, KeptOnSecondMonitor } centred;
};

const Placement kPlacements[] = {
    {"an owner near the second monitor's far corner", true, {-408, -308}, Placement::OnOwner},
    {"an owner partly beyond the second monitor's far edges",
     true,
     {-100, -80},
     Placement::KeptOnSecondMonitor},
    {"no owner, the mouse near the second monitor's far corner",
     false,
     {-10, -10},
     Placement::OnSecondMonitor},
};

TEST_F(TelvoraAboutOnTwoMonitors, OpensOnTheMonitorOfItsOwnerOrOfTheMouse) {
    if (monitortest::monitors().size() < 2)
        GTEST_SKIP() << "one monitor";
    auto pair = monitortest::twoMonitors();
    ASSERT_TRUE(pair) << "the primary is the smaller one";
    const RECT primary = pair->primary.rcWork, work = pair->second.rcWork;

    for (const Placement& placement : kPlacements) {
        SCOPED_TRACE(placement.name);
        seen = Seen{};
        const POINT at{work.right + placement.fromFarCorner.x,
                       work.bottom + placement.fromFarCorner.y};
        RECT owner{};
        if (placement.owner) {
            SetWindowPos(mainWindow, nullptr, at.x, at.y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            GetWindowRect(mainWindow, &owner);
            ASSERT_EQ(owner.left, at.x) << "the owner was not moved there";
            ASSERT_EQ(owner.top, at.y);
            ASSERT_GT(owner.right, primary.right) << "the owner is not beyond the primary";
        } else {
            DestroyWindow(mainWindow);
            pumpPending();
            ASSERT_EQ(GetActiveWindow(), nullptr);
            ASSERT_TRUE(SetCursorPos(at.x, at.y));
            POINT cursor{};
            ASSERT_TRUE(waitFor([&] {
                return GetCursorPos(&cursor) && cursor.x == at.x && cursor.y == at.y;
            })) << "the mouse did not go there";
        }

        RECT about{};
        seen.inspect = [&](HWND window) { GetWindowRect(window, &about); };
        runAbout();
        ASSERT_NE(seen.about, nullptr) << "no window shown";
        EXPECT_TRUE(monitortest::inside(about, work)) << "not all on the second monitor";
        switch (placement.centred) {
        case Placement::OnOwner:
            EXPECT_NEAR(about.left + about.right, owner.left + owner.right, 1) << "not centred";
            EXPECT_NEAR(about.top + about.bottom, owner.top + owner.bottom, 1);
            break;
        case Placement::KeptOnSecondMonitor:
            EXPECT_GT(about.right, primary.right) << "pulled onto the primary monitor";
            EXPECT_GT(about.bottom, primary.bottom);
            break;
        case Placement::OnSecondMonitor:
            EXPECT_NEAR(about.left + about.right, work.left + work.right, 1) << "not centred";
            EXPECT_NEAR(about.top + about.bottom, work.top + work.bottom, 1);
            break;
        }
    }
}

// The window at the display scale of the run (96 by default; tests/support/on-display.sh runs
// this at 120, 144 and 192), and moved to monitors of other DPIs.
class TelvoraAboutScale : public TelvoraAbout {};

BOOL CALLBACK collectChild(HWND child, LPARAM children) {
    reinterpret_cast<std::vector<HWND>*>(children)->push_back(child);
    return TRUE;
}

// Its children, in the order they were made, with their boxes at 96 pixels per inch.
std::vector<scaletest::Piece> piecesOf(HWND about) {
    std::vector<HWND> children;
    EnumChildWindows(about, collectChild, reinterpret_cast<LPARAM>(&children));
    EXPECT_EQ(children.size(), 4u);
    children.resize(4);
    return {
        {"library", children[0], scaletest::box(16, 14, 288, 18), scaletest::Label},
        {"version", children[1], scaletest::box(16, 34, 288, 18), scaletest::Label},
        {"gateway", children[2], scaletest::box(16, 54, 288, 18), scaletest::Label},
        {"OK", children[3], scaletest::box(229, 93, 75, 23), scaletest::Button},
    };
}

// The system's message font at 96 pixels per inch, which the window uses at its DPI.
int messageFontHeightAt96() {
    using ForDpi = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);
    auto forDpi =
        win::procedure<ForDpi>(GetModuleHandleW(L"user32.dll"), "SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!forDpi || !forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, 96))
        return 0;
    return -metrics.lfMessageFont.lfHeight;
}

TEST_F(TelvoraAboutScale, LaidOutForTheDpiOfItsMonitorAndAgainWhenMoved) {
    int start = scaletest::dpiUnderTest();
    int font96 = messageFontHeightAt96();
    EXPECT_GT(font96, 0);
    bool inspected = false;
    seen.inspect = [&](HWND about) {
        inspected = true;
        EXPECT_EQ(scaletest::reportedDpi(about), start);
        scaletest::expectLaidOutFor(start, about, {320, 130}, piecesOf(about), font96);
        for (int dpi : {120, 144, 192, 96, start}) {
            SCOPED_TRACE(dpi);
            scaletest::moveToMonitorOf(about, dpi);
            scaletest::expectLaidOutFor(dpi, about, {320, 130}, piecesOf(about), font96,
                                        scaletest::OwnLayoutOnly);
        }
    };
    runAbout();
    EXPECT_TRUE(inspected) << "no window shown";
}

} // namespace
