// The about window names the library, its version and the gateway in use. It is modal the
// usual way: its owner (the caller's active window, or rather that window's top-level window)
// is disabled while it shows, the caller's messages keep flowing through our loop (the
// caller's poll timers tick on), and the owner is enabled again before the window hides, so
// that the system hands activation back to it.
// Its layout is in pixels at 96 pixels per inch, scaled to the DPI of the monitor it is on,
// and laid out again when it is moved to a monitor of another DPI.
#include "telvora/about.h"
#include "telvora/gateway.h"
#include "telvora/library.h"

#include <windows.h>

#include <string>
#include <vector>

#ifndef WM_GETDPISCALEDSIZE
#define WM_GETDPISCALEDSIZE 0x02E4 // Windows 10 1703 on
#endif

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace telvora {
namespace {

const wchar_t className[] = L"TELVORA.About";
bool classRegistered = false;

constexpr int kDesignDpi = 96;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;

// A child window and its box at 96 pixels per inch.
struct Child {
    HWND hwnd;
    RECT designed; // left, top, width, height
};

struct AboutWindow {
    HWND owner = nullptr;
    bool ownerDisabled = false; // by us: enable it again on the way out
    HWND self = nullptr;
    int clientWidth = 0; // at 96 pixels per inch
    int clientHeight = 0;
    int dpi = kDesignDpi;
    HFONT font = nullptr; // for dpi
    std::vector<Child> children;
};

HINSTANCE module() {
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

// A function of user32 that older Windows lack (Windows 10 1607 on): null there.
template <typename Function> Function newerUser32(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

int systemDpi() {
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// The DPI of the monitor the window is on; the system's on Windows before 10.
int dpiOf(HWND window) {
    using GetDpiForWindow = UINT(WINAPI*)(HWND);
    static const auto get = newerUser32<GetDpiForWindow>("GetDpiForWindow");
    UINT dpi = get && window ? get(window) : 0;
    return dpi ? static_cast<int>(dpi) : systemDpi();
}

int scale(int length, int dpi) {
    return MulDiv(length, dpi, kDesignDpi);
}

SIZE frameSize(const AboutWindow& about, int dpi) {
    using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjust = newerUser32<AdjustForDpi>("AdjustWindowRectExForDpi");
    RECT frame{0, 0, scale(about.clientWidth, dpi), scale(about.clientHeight, dpi)};
    if (adjust)
        adjust(&frame, kStyle, FALSE, kExStyle, static_cast<UINT>(dpi));
    else
        AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// The system's message font at dpi.
HFONT messageFont(int dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    using ForDpi = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);
    static const auto forDpi = newerUser32<ForDpi>("SystemParametersInfoForDpi");
    if (forDpi && forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
        return CreateFontIndirectW(&metrics.lfMessageFont);
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return nullptr;
    // Given at the system's DPI.
    metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, dpi, systemDpi());
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

// Every child placed and given the font for the window's DPI.
void layOut(AboutWindow& about) {
    HFONT old = about.font;
    about.font = messageFont(about.dpi);
    for (const Child& child : about.children) {
        const RECT& d = child.designed;
        int left = scale(d.left, about.dpi), top = scale(d.top, about.dpi);
        int right = scale(d.left + d.right, about.dpi), bottom = scale(d.top + d.bottom, about.dpi);
        SetWindowPos(child.hwnd, nullptr, left, top, right - left, bottom - top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        ::SendMessageW(child.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(about.font), TRUE);
    }
    if (old)
        DeleteObject(old);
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
    case WM_GETDPISCALEDSIZE: // asked before WM_DPICHANGED: the exact size at the new DPI
        if (about) {
            *reinterpret_cast<SIZE*>(lParam) = frameSize(*about, static_cast<int>(wParam));
            return TRUE;
        }
        break;
    case WM_DPICHANGED:
        // Moved to a monitor of another DPI: laid out for it, in the size the system suggests.
        if (about) {
            about->dpi = HIWORD(wParam);
            layOut(*about);
            const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(hwnd, nullptr, suggested.left, suggested.top,
                         suggested.right - suggested.left, suggested.bottom - suggested.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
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

void addChild(AboutWindow& about, const wchar_t* cls, const std::wstring& text, DWORD style, int x,
              int y, int width, int height, int id) {
    HWND child = CreateWindowExW(
        0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, width, height, about.self,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), module(), nullptr);
    if (child)
        about.children.push_back({child, {x, y, width, height}});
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
    const std::wstring behind = Library::instance().backlog().explanation();
    const std::wstring failure = Library::instance().lastFailure();
    // A configuration problem, what made the last transaction fail and a history that is
    // behind get a wrapped paragraph each, under the gateway.
    const int problemHeight = choice.problem.empty() ? 0 : 48;
    const int failureHeight = failure.empty() ? 0 : 48;
    const int behindHeight = behind.empty() ? 0 : 64;
    const int width = 320, height = 130 + problemHeight + failureHeight + behindHeight;
    about.clientWidth = width;
    about.clientHeight = height;
    // Sized for the owner's monitor (or the primary one), checked once the window exists.
    about.dpi = about.owner ? dpiOf(about.owner) : systemDpi();
    SIZE frame = frameSize(about, about.dpi);
    // Centred on the owner, or on the screen when there is none.
    RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (about.owner)
        GetWindowRect(about.owner, &around);
    int x = around.left + (around.right - around.left - frame.cx) / 2;
    int y = around.top + (around.bottom - around.top - frame.cy) / 2;

    HWND hwnd = CreateWindowExW(kExStyle, className, L"About TELVORA", kStyle, x, y, frame.cx,
                                frame.cy, about.owner, nullptr, module(), &about);
    if (!hwnd)
        return;
    if (int actual = dpiOf(hwnd); actual != about.dpi) {
        about.dpi = actual;
        frame = frameSize(about, about.dpi);
        SetWindowPos(hwnd, nullptr, 0, 0, frame.cx, frame.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Boxes at 96 pixels per inch; layOut scales them.
    addChild(about, L"STATIC", L"TELVORA.dll, SMS gateway library", SS_LEFT, 16, 14, 288, 18, -1);
    addChild(about, L"STATIC",
             L"Version "
             L"" TELVORA_VERSION,
             SS_LEFT, 16, 34, 288, 18, -1);
    addChild(about, L"STATIC", L"Gateway in use: " + gateway, SS_LEFT | SS_ENDELLIPSIS, 16, 54, 288,
             18, -1);
    if (!choice.problem.empty())
        addChild(about, L"STATIC", choice.problem, SS_LEFT, 16, 74, 288, problemHeight, -1);
    if (!failure.empty())
        addChild(about, L"STATIC", L"Last transaction failed: " + failure, SS_LEFT, 16,
                 74 + problemHeight, 288, failureHeight, -1);
    if (!behind.empty())
        addChild(about, L"STATIC", behind, SS_LEFT, 16, 74 + problemHeight + failureHeight, 288,
                 behindHeight, -1);
    addChild(about, L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, width - 91, height - 37, 75,
             23, IDOK);
    layOut(about);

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
    if (about.font)
        DeleteObject(about.font);
    if (quit)
        PostQuitMessage(static_cast<int>(quitCode));
}

void unregisterAboutClass() {
    if (classRegistered)
        UnregisterClassW(className, module());
    classRegistered = false;
}

} // namespace telvora
