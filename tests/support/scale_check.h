// What the tests at every display scale share: the DPI the run is meant to see, and the check
// that a window is laid out for its DPI. A window is described by its controls' boxes at 96
// pixels per inch; at any DPI each box must be that box scaled (within a pixel of rounding),
// each font's height scaled, no label's text wider than its box, and no two controls may
// overlap that do not overlap at 96.
#pragma once

#include "win/procedure.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace scaletest {

// What the test run is meant to see: tests/support/on-display.sh sets it; 96 otherwise.
inline int dpiUnderTest() {
    const char* dpi = std::getenv("SMSDESK_TEST_DPI");
    return dpi && *dpi ? std::atoi(dpi) : 96;
}

// The DPI Windows reports for the window (GetDpiForWindow, Windows 10 1607 on, and Wine).
inline int reportedDpi(HWND window) {
    using GetDpiForWindow = UINT(WINAPI*)(HWND);
    auto get = win::procedure<GetDpiForWindow>(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow");
    return get ? static_cast<int>(get(window)) : 0;
}

enum Kind {
    Plain,         // its box is its description's, scaled
    Label,         // a label with a box of its own: its text must fit it
    WrappingLabel, // a label that wraps its text within its box: the lines must fit it
    AutoSizeLabel, // a label that sizes itself to its text: placed as described, sized to fit
    Button,        // its caption must fit
};

struct Piece {
    std::string name;
    HWND hwnd;
    RECT at96; // left, top, right, bottom in the client area at 96 pixels per inch
    Kind kind = Plain;
};

inline RECT box(int left, int top, int width, int height) {
    return {left, top, left + width, top + height};
}

inline int scaled(int length, int dpi) {
    return MulDiv(length, dpi, 96);
}

inline RECT clientBoxOf(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

inline HFONT fontOf(HWND control) {
    return reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
}

inline std::wstring textOf(HWND control) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)), L'\0');
    GetWindowTextW(control, text.data(), static_cast<int>(text.size() + 1));
    return text;
}

// The box the control's text takes in its font: on one line, or wrapped within width.
inline SIZE textSize(HWND control, int wrapWidth = 0) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, fontOf(control));
    std::wstring text = textOf(control);
    RECT r{0, 0, wrapWidth, 0};
    UINT format = DT_CALCRECT | DT_NOPREFIX | (wrapWidth ? DT_WORDBREAK : DT_SINGLELINE);
    DrawTextW(dc, text.c_str(), -1, &r, format);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return {r.right - r.left, r.bottom - r.top};
}

inline bool overlap(const RECT& a, const RECT& b) {
    RECT both;
    return IntersectRect(&both, &a, &b) != FALSE;
}

// What is checked: everything, on a monitor of the DPI; or, after a move to a monitor of
// another DPI as the tests act it out (the monitor and Wine's fonts and title bar stay at the
// prefix's DPI), only what the window does itself: boxes and requested fonts.
enum Checks { Everything, OwnLayoutOnly };

// The whole check for one window at dpi. client96: the client area at 96; fontHeight96: the
// controls' character height at 96 (0: the fonts are not checked).
inline void expectLaidOutFor(int dpi, HWND window, SIZE client96, const std::vector<Piece>& pieces,
                             int fontHeight96, Checks checks = Everything) {
    if (checks == Everything) {
        RECT client;
        GetClientRect(window, &client);
        EXPECT_EQ(client.right, scaled(client96.cx, dpi)) << "client width";
        EXPECT_EQ(client.bottom, scaled(client96.cy, dpi)) << "client height";
    }
    std::vector<RECT> now;
    for (const Piece& p : pieces) {
        SCOPED_TRACE(p.name);
        RECT r = clientBoxOf(p.hwnd);
        now.push_back(r);
        EXPECT_NEAR(r.left, scaled(p.at96.left, dpi), 1);
        EXPECT_NEAR(r.top, scaled(p.at96.top, dpi), 1);
        SIZE text = textSize(p.hwnd, p.kind == WrappingLabel ? r.right - r.left : 0);
        if (p.kind == AutoSizeLabel && checks == Everything) {
            // It keeps sizing itself to its text.
            EXPECT_EQ(r.right - r.left, text.cx);
            EXPECT_EQ(r.bottom - r.top, text.cy);
        } else if (p.kind != AutoSizeLabel) {
            EXPECT_NEAR(r.right, scaled(p.at96.right, dpi), 1);
            // A label is never lower than its line of text, which the fonts decide.
            if (p.kind != Label || checks == Everything) {
                EXPECT_NEAR(r.bottom, scaled(p.at96.bottom, dpi), 1);
            }
        }
        bool hasText = p.kind == Label || p.kind == WrappingLabel || p.kind == Button;
        if (hasText && checks == Everything) {
            EXPECT_LE(text.cx, r.right - r.left) << "text wider than its control";
            EXPECT_LE(text.cy, r.bottom - r.top) << "text taller than its control";
        }
        if (fontHeight96) {
            LOGFONTW lf{};
            GetObjectW(fontOf(p.hwnd), sizeof lf, &lf);
            EXPECT_EQ(lf.lfHeight, -scaled(fontHeight96, dpi)) << "font height";
        }
    }
    for (size_t a = 0; a < pieces.size(); ++a) {
        for (size_t b = a + 1; b < pieces.size(); ++b) {
            if (!overlap(pieces[a].at96, pieces[b].at96) && checks == Everything) {
                EXPECT_FALSE(overlap(now[a], now[b]))
                    << pieces[a].name << " overlaps " << pieces[b].name;
            }
        }
    }
}

// As if the window were moved to a monitor of dpi: the size it asks for there, then the
// system's WM_DPICHANGED with that rectangle at the same place. The window must take it.
inline void moveToMonitorOf(HWND window, int dpi) {
    RECT now;
    GetWindowRect(window, &now);
    SIZE size{now.right - now.left, now.bottom - now.top};
    EXPECT_TRUE(SendMessageW(window, 0x02E4 /* WM_GETDPISCALEDSIZE */, dpi,
                             reinterpret_cast<LPARAM>(&size)));
    RECT suggested{now.left, now.top, now.left + size.cx, now.top + size.cy};
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    // Taken as far as the screen lets it: no window grows beyond the largest it may be.
    suggested.right = suggested.left + std::min<LONG>(size.cx, GetSystemMetrics(SM_CXMAXTRACK));
    suggested.bottom = suggested.top + std::min<LONG>(size.cy, GetSystemMetrics(SM_CYMAXTRACK));
    RECT taken;
    GetWindowRect(window, &taken);
    EXPECT_TRUE(EqualRect(&taken, &suggested)) << "the suggested rectangle was not taken";
}

} // namespace scaletest
