// What the two hand-written yardsticks share: one window procedure, a function that makes a
// child control, the hints made once the window is idle, and an IsDialogMessage loop. Plain
// Win32, no framework: the floor a program with these windows stands on.
#pragma once

#include <windows.h>

#include <commctrl.h>

namespace by_hand {

// Positions and sizes in units of which unitsPerInch make an inch, scaled to the screen's DPI
// edge by edge, as a DPI-aware program does.
struct Box {
    int left, top, width, height;
};

// The system's pixels per inch, read once at the start: from GetDpiForSystem where Windows has
// it (10 1607 on), as a per-monitor aware program does, else from the screen.
inline int screenDpi = 96;
inline int dpi() {
    return screenDpi;
}

inline void readDpi() {
    using GetDpiForSystem = UINT(WINAPI*)();
    auto get = reinterpret_cast<GetDpiForSystem>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForSystem")));
    if (get) {
        screenDpi = static_cast<int>(get());
        return;
    }
    HDC screen = GetDC(nullptr);
    screenDpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
}

inline RECT toPixels(const Box& b, int unitsPerInch) {
    return {MulDiv(b.left, dpi(), unitsPerInch), MulDiv(b.top, dpi(), unitsPerInch),
            MulDiv(b.left + b.width, dpi(), unitsPerInch),
            MulDiv(b.top + b.height, dpi(), unitsPerInch)};
}

// "MS Sans Serif" 8.25 points at the screen's DPI.
inline HFONT makeFont(bool bold) {
    return CreateFontW(-MulDiv(825, dpi(), 7200), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                       FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
}

inline HWND window = nullptr;
inline HWND tooltip = nullptr;
struct Hint {
    HWND control;
    const wchar_t* text;
};
inline Hint hints[20];
inline int hintCount = 0;

inline HWND child(const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle, RECT r,
                  HFONT font, const wchar_t* hint) {
    static UINT_PTR id = 100;
    HWND h = CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, window,
                             reinterpret_cast<HMENU>(id++), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (hint)
        hints[hintCount++] = {h, hint};
    return h;
}

// A label that sizes itself: as wide and high as its text (measured on the window's DC).
inline RECT fitText(RECT r, const wchar_t* text, HFONT font) {
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return {r.left, r.top, r.left + size.cx, r.top + size.cy};
}

// Tab leaves the multi-line edit instead of going into it.
inline LRESULT CALLBACK tabLeavesMemo(HWND h, UINT msg, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
    LRESULT result = DefSubclassProc(h, msg, w, l);
    if (msg == WM_GETDLGCODE && l) {
        auto* key = reinterpret_cast<MSG*>(l);
        if ((key->message == WM_KEYDOWN || key->message == WM_CHAR) && key->wParam == VK_TAB)
            result &= ~(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
    }
    return result;
}

inline LRESULT CALLBACK windowProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_CTLCOLORSTATIC: {
        auto dc = reinterpret_cast<HDC>(w);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_TIMER: // the window is idle: time for the hints
        KillTimer(h, w);
        tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                  WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, h, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        for (int i = 0; i < hintCount; ++i) {
            TTTOOLINFOW tool{};
            tool.cbSize = TTTOOLINFOW_V2_SIZE;
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = h;
            tool.uId = reinterpret_cast<UINT_PTR>(hints[i].control);
            tool.lpszText = const_cast<wchar_t*>(hints[i].text);
            SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        }
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(h, msg, w, l);
}

// Registers the class and makes the main window, hidden, sized for its client area.
inline void makeWindow(const wchar_t* caption, DWORD style, POINT at, Box client,
                       int unitsPerInch) {
    readDpi();
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    wc.lpszClassName = L"ByHand";
    RegisterClassExW(&wc);
    RECT r = toPixels(client, unitsPerInch);
    AdjustWindowRectEx(&r, style, FALSE, WS_EX_CONTROLPARENT);
    window = CreateWindowExW(WS_EX_CONTROLPARENT, L"ByHand", caption, style, at.x, at.y,
                             r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
}

// Shows the window with the focus in its first control; the hints follow once it is idle.
inline void show() {
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    SetFocus(GetNextDlgTabItem(window, nullptr, FALSE));
    SetTimer(window, 1, USER_TIMER_MINIMUM, nullptr);
}

// Shows the window and runs the loop.
inline int run() {
    show();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (IsDialogMessageW(window, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

} // namespace by_hand
