// TELVORA_About: a modal window owned by the caller's active window that names the library,
// its version and the gateway in use.
#include "tests/telvora/harness.h"

#include <gtest/gtest.h>

using namespace telvora_test;

namespace {

// What the test's timer saw while TELVORA_About ran its own message loop.
struct Seen {
    HWND about = nullptr;
    HWND owner = nullptr;
    bool ownerEnabled = true;
    std::wstring caption;
    std::wstring texts;
    bool quitInstead = false; // end the display with WM_QUIT instead of its OK button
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

    Library library;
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

} // namespace
