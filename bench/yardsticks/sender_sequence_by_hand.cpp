// The yardstick for smsdesk's whole start-up sequence, written by hand in plain Win32: the main
// window with its controls (sender_by_hand.h), then the library loaded as the program binds it,
// with the same error box, then the proxy window made hidden with its controls, then the main
// window shown and the loop. What a program with this start-up pays without any framework.
#include "bench/yardsticks/sender_by_hand.h"

namespace {
using sender_by_hand::kButton;
using sender_by_hand::kEdit;
using sender_by_hand::kLabel;
using sender_by_hand::px;

FARPROC entryPoints[6];

void bindLibrary() {
    SetDllDirectoryW(L"");
    HMODULE library = LoadLibraryA("TELVORA.dll");
    if (!library) {
        MessageBoxA(nullptr, "Can't load TELVORA library", "Error", MB_ICONERROR | MB_OK);
        return;
    }
    const char* const names[] = {"TELVORA_Send",     "TELVORA_GETSendStat",
                                 "TELVORA_SetProxy", "TELVORA_GETHistory",
                                 "TELVORA_About",    "TELVORA_GETHistoryLength"};
    for (int i = 0; i < 6; ++i)
        entryPoints[i] = GetProcAddress(library, names[i]);
}

// The proxy window, hidden, owned by the main window, with its controls in smsdesk's order.
void makeProxyWindow() {
    HWND main = by_hand::window;
    DWORD style =
        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    RECT r = px({0, 0, 271, 155});
    AdjustWindowRectEx(&r, style, FALSE, WS_EX_CONTROLPARENT);
    HWND proxy = CreateWindowExW(WS_EX_CONTROLPARENT, L"ByHand", L"Proxy settings", style, 197, 131,
                                 r.right - r.left, r.bottom - r.top, main, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    // by_hand::child makes its controls in by_hand::window: the proxy window for a moment.
    by_hand::window = proxy;
    HFONT font = by_hand::makeFont(false);
    by_hand::child(L"STATIC", L"* leave blank if your server does not require authorization ",
                   kLabel, 0, px({0, 136, 270, 13}), font, nullptr);
    by_hand::child(L"EDIT", L"", kEdit, WS_EX_CLIENTEDGE, px({16, 24, 249, 21}), font, nullptr);
    by_hand::child(L"STATIC", L"Proxy Server and port (ex: 192.168.1.1:80", kLabel, 0,
                   px({16, 8, 203, 13}), font, nullptr);
    by_hand::child(L"EDIT", L"", kEdit, WS_EX_CLIENTEDGE, px({16, 72, 121, 21}), font, nullptr);
    by_hand::child(L"STATIC", L"Proxy user name *", kLabel, 0,
                   by_hand::fitText(px({16, 56, 0, 13}), L"Proxy user name *", font), font,
                   nullptr);
    HWND password = by_hand::child(L"EDIT", L"", kEdit | ES_PASSWORD, WS_EX_CLIENTEDGE,
                                   px({144, 72, 121, 21}), font, nullptr);
    SendMessageW(password, EM_SETPASSWORDCHAR, L'*', 0);
    by_hand::child(L"STATIC", L"Proxy Password *", kLabel, 0,
                   by_hand::fitText(px({144, 56, 0, 13}), L"Proxy Password *", font), font,
                   nullptr);
    by_hand::child(L"BUTTON", L"OK", kButton, 0, px({208, 104, 59, 25}), font, nullptr);
    by_hand::window = main;
}
} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    sender_by_hand::makeMainWindow();
    bindLibrary();
    makeProxyWindow();
    return by_hand::run();
}
