// The about window names the library, its version and the gateway in use. It is modal the
// usual way: its owner (the caller's active window, or rather that window's top-level window)
// is disabled while it shows, the caller's messages keep flowing through our loop (the
// caller's poll timers tick on), and the owner is enabled again before the window hides, so
// that the system hands activation back to it.
#include "telvora/about.h"
#include "telvora/gateway.h"

#include <windows.h>
#include <string>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace telvora {
namespace {

const wchar_t className[] = L"TELVORA.About";
bool classRegistered = false;

struct AboutWindow {
    HWND owner = nullptr;
    bool ownerDisabled = false; // by us: enable it again on the way out
    HWND self = nullptr;
};

HINSTANCE module() {
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

// Enables the owner first, then hides: the loop in showAbout ends when the window is hidden.
void close(AboutWindow& about) {
    if (about.ownerDisabled) {
        EnableWindow(about.owner, TRUE);
        about.ownerDisabled = false;
    }
    ShowWindow(about.self, SW_HIDE);
}

LRESULT CALLBACK aboutProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* about =
            static_cast<AboutWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        about->self = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(about));
    }
    auto* about = reinterpret_cast<AboutWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_COMMAND:
        // The OK button, and Enter and Escape through IsDialogMessage.
        if (about && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
            close(*about);
            return 0;
        }
        break;
    case WM_CLOSE:
        if (about) {
            close(*about);
            return 0;
        }
        break;
    case WM_NCDESTROY:
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool registerClass() {
    if (classRegistered)
        return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = aboutProc;
    wc.hInstance = module();
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = className;
    classRegistered = RegisterClassExW(&wc) != 0;
    return classRegistered;
}

HFONT messageFont() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return nullptr;
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

void addChild(HWND parent, const wchar_t* cls, const std::wstring& text, DWORD style, int x, int y,
              int width, int height, int id, HFONT font) {
    HWND child = CreateWindowExW(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, width,
                                 height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 module(), nullptr);
    if (child && font)
        ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

} // namespace

void showAbout() {
    if (!registerClass())
        return;
    AboutWindow about;
    if (HWND active = GetActiveWindow())
        about.owner = GetAncestor(active, GA_ROOT);

    GatewayChoice choice = chooseGateway();
    const std::wstring gateway = choice.gateway ? choice.gateway->name() : L"none";
    // A configuration problem gets a line of its own, wrapped, under the gateway.
    const int problemHeight = choice.problem.empty() ? 0 : 48;
    const int width = 320, height = 130 + problemHeight;
    RECT frame{0, 0, width, height};
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    const DWORD exStyle = WS_EX_DLGMODALFRAME;
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    // Centred on the owner, or on the screen when there is none.
    RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (about.owner)
        GetWindowRect(about.owner, &around);
    int frameWidth = frame.right - frame.left, frameHeight = frame.bottom - frame.top;
    int x = around.left + (around.right - around.left - frameWidth) / 2;
    int y = around.top + (around.bottom - around.top - frameHeight) / 2;

    HWND hwnd = CreateWindowExW(exStyle, className, L"About TELVORA", style, x, y, frameWidth,
                                frameHeight, about.owner, nullptr, module(), &about);
    if (!hwnd)
        return;
    HFONT font = messageFont();
    addChild(hwnd, L"STATIC", L"TELVORA.dll, SMS gateway library", SS_LEFT, 16, 14, 288, 18, -1,
             font);
    addChild(hwnd, L"STATIC",
             L"Version "
             L"" TELVORA_VERSION,
             SS_LEFT, 16, 34, 288, 18, -1, font);
    addChild(hwnd, L"STATIC", L"Gateway in use: " + gateway, SS_LEFT | SS_ENDELLIPSIS, 16, 54, 288,
             18, -1, font);
    if (!choice.problem.empty())
        addChild(hwnd, L"STATIC", choice.problem, SS_LEFT, 16, 74, 288, problemHeight, -1, font);
    addChild(hwnd, L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, width - 91, height - 37, 75, 23,
             IDOK, font);

    if (about.owner && IsWindowEnabled(about.owner)) {
        EnableWindow(about.owner, FALSE);
        about.ownerDisabled = true;
    }
    ShowWindow(hwnd, SW_SHOW);
    SetFocus(GetDlgItem(hwnd, IDOK));

    bool quit = false;
    WPARAM quitCode = 0;
    MSG msg;
    while (IsWindowVisible(hwnd)) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // The caller's loop must see the quit too: hand it back once we are gone.
            quit = true;
            quitCode = msg.wParam;
            break;
        }
        if (got == -1)
            break;
        if (!IsDialogMessageW(hwnd, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    close(about);
    DestroyWindow(hwnd);
    if (font)
        DeleteObject(font);
    if (quit)
        PostQuitMessage(static_cast<int>(quitCode));
}

void unregisterAboutClass() {
    if (classRegistered)
        UnregisterClassW(className, module());
    classRegistered = false;
}

} // namespace telvora
