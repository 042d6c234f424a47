// smsdesk's main window written by hand in plain Win32, with the same controls, texts, styles,
// fonts and hints, and nothing else (no library, no proxy window): made hidden, as the
// yardstick's start-up (sender_by_hand.cpp) and the phases benchmark make it.
#pragma once

#include "bench/yardsticks/by_hand.h"

namespace sender_by_hand {
inline const wchar_t* const kHint = L"Telvora 1.4 -Linking Explicitly mingw-w64 example";
inline constexpr DWORD kLabel = SS_NOTIFY | SS_NOPREFIX | SS_LEFTNOWORDWRAP;
inline constexpr DWORD kEdit = WS_TABSTOP | ES_AUTOHSCROLL;
inline constexpr DWORD kButton = WS_TABSTOP | BS_PUSHBUTTON;

// At 96 DPI the numbers are pixels unchanged. At 144 DPI {8, 32, 153, 21} becomes left 12, top 48,
// right 242, bottom 80, each edge rounded by itself.
inline RECT px(by_hand::Box b) {
    return by_hand::toPixels(b, 96);
}

// Leaves the window hidden and its hints only recorded in by_hand::hints; by_hand::run shows it
// and starts the timer that makes the tooltips. Fourteen controls here pass a hint, and that array
// holds 20.
inline void makeMainWindow() {
    // The position {577, 264} goes to Windows in raw pixels, while the client size is scaled to
    // the DPI and then widened by the frame.
    by_hand::makeWindow(L"Telvora 1.4 -Linking Explicitly example by the smsdesk developers, "
                        L"https://smsdesk.example.org",
                        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | WS_MINIMIZEBOX |
                            WS_MAXIMIZEBOX,
                        {577, 264}, {0, 0, 292, 343}, 96);
    HFONT font = by_hand::makeFont(false);
    HFONT bold = by_hand::makeFont(true);
    // The one label here sized to its text: the 40 by 13 in its box is discarded, and the other
    // labels keep their boxes.
    by_hand::child(L"STATIC", L"lblStatus", kLabel, 0,
                   by_hand::fitText(px({8, 272, 40, 13}), L"lblStatus", font), font, kHint);
    by_hand::child(L"STATIC", L"your phone (ex: +40 721123456)", kLabel, 0, px({8, 16, 154, 13}),
                   font, kHint);
    by_hand::child(L"STATIC", L"pin: (ex:9316)", kLabel, 0, px({168, 16, 64, 13}), font, kHint);
    by_hand::child(L"STATIC", L"send to: (ex: +40 721123456)", kLabel, 0, px({8, 57, 139, 13}),
                   font, kHint);
    by_hand::child(L"STATIC", L"SMS Text:", kLabel, 0, px({8, 96, 50, 13}), font, kHint);
    // The labels made before this edit have no WS_TABSTOP, so the first focus lands here.
    by_hand::child(L"EDIT", L"+40 721123456", kEdit, WS_EX_CLIENTEDGE, px({8, 32, 153, 21}), font,
                   kHint);
    HWND pin = by_hand::child(L"EDIT", L"9316", kEdit | ES_PASSWORD, WS_EX_CLIENTEDGE,
                              px({168, 32, 121, 21}), font, kHint);
    SendMessageW(pin, EM_SETPASSWORDCHAR, L'*', 0);
    by_hand::child(L"EDIT", L"+40 721123456", kEdit, WS_EX_CLIENTEDGE, px({8, 72, 145, 21}), font,
                   kHint);
    HWND memo = by_hand::child(L"EDIT", L"sms text goes here...\r\n",
                               WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL,
                               WS_EX_CLIENTEDGE, px({8, 120, 281, 145}), font, kHint);
    // Without this the multi-line edit would claim Tab for itself and keep the keyboard user
    // inside it.
    SetWindowSubclass(memo, by_hand::tabLeavesMemo, 0, 0);
    // The limit applies to what the user types or pastes, not to text set by the program.
    SendMessageW(memo, EM_SETLIMITTEXT, 160, 0);
    by_hand::child(L"BUTTON", L"Send", kButton, 0, px({216, 288, 75, 25}), font, kHint);
    by_hand::child(L"BUTTON", L"Proxy Settings", kButton, 0, px({168, 64, 121, 33}), font, kHint);
    by_hand::child(L"BUTTON", L"Get History", kButton, 0, px({137, 288, 75, 25}), font, kHint);
    by_hand::child(L"BUTTON", L"About", kButton, 0, px({9, 287, 75, 25}), bold, kHint);
    HWND progress = by_hand::child(PROGRESS_CLASSW, L"", 0, 0, px({9, 319, 280, 17}), font, kHint);
    SendMessageW(progress, PBM_SETRANGE32, 0, 100);
    SendMessageW(progress, PBM_SETPOS, 0, 0);
}

} // namespace sender_by_hand
