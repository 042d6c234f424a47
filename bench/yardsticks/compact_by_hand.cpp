// The yardstick for smsdesk-compact's start-up: its main window written by hand in plain
// Win32, with the same controls, texts, styles, fonts and tooltips, and nothing else.
#include "bench/yardsticks/by_hand.h"

using by_hand::Box;
using by_hand::child;

namespace {
const wchar_t* const kCredit =
    L"Telvora SMS example by the smsdesk developers, https://smsdesk.example.org";
// SS_NOTIFY makes a static control take mouse hits, which its tooltip depends on; SS_NOPREFIX
// draws an ampersand as it is.
constexpr DWORD kLabel = SS_NOTIFY | SS_NOPREFIX | SS_LEFTNOWORDWRAP;
constexpr DWORD kEdit = WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kButton = WS_TABSTOP | BS_PUSHBUTTON;

// With 1440 units to the inch, 15 make a pixel at 96 DPI: {240, 465, 1605, 315} becomes left 16,
// top 31, right 123, bottom 52.
RECT tw(Box b) {
    return by_hand::toPixels(b, 1440);
}

// Only the box's left and top reach the control, since fitText replaces its width and height with
// those of the text.
void label(const wchar_t* text, Box box, HFONT font, const wchar_t* hint) {
    child(L"STATIC", text, kLabel, 0, by_hand::fitText(tw(box), text, font), font, hint);
}
} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // This comes first: it reads the DPI that tw and makeFont scale by and sets the parent window
    // that child and fitText use.
    by_hand::makeWindow(L"TELVORA v1.4  [by the smsdesk developers, https://smsdesk.example.org]",
                        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
                        {CW_USEDEFAULT, CW_USEDEFAULT}, {0, 0, 3975, 5760}, 1440);
    HFONT font = by_hand::makeFont(false);
    HFONT bold = by_hand::makeFont(true);
    // Controls are made in Tab order, so this first tab stop is the one show() gives the focus.
    child(L"EDIT", L"+40 712345678", kEdit, WS_EX_CLIENTEDGE, tw({240, 465, 1605, 315}), font,
          kCredit);
    HWND pin = child(L"EDIT", L"kolopina", kEdit | ES_PASSWORD, WS_EX_CLIENTEDGE,
                     tw({1890, 465, 1950, 330}), font, kCredit);
    SendMessageW(pin, EM_SETPASSWORDCHAR, L'*', 0);
    label(L"your mobile number:", {255, 240, 1410, 195}, font, kCredit);
    label(L"your pin:", {1905, 240, 600, 195}, font, kCredit);
    child(L"EDIT", L"+40 712345678", kEdit, WS_EX_CLIENTEDGE, tw({240, 1035, 1770, 330}), font,
          nullptr);
    label(L"send sms to:", {255, 825, 885, 195}, font, kCredit);
    HWND memo = child(L"EDIT", L"Eu sunt un SMS trimis cu TELVORA  :)  ma \r\nvezi ?\r\n",
                      WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL,
                      WS_EX_CLIENTEDGE, tw({225, 1740, 3615, 2115}), font, kCredit);
    // IsDialogMessageW then moves the focus on Tab, while ES_WANTRETURN still lets Enter start a
    // new line.
    SetWindowSubclass(memo, by_hand::tabLeavesMemo, 0, 0);
    // Raises the limit on typed text above the edit control's default of 32,767 characters.
    SendMessageW(memo, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
    label(L"SMS text:", {255, 1485, 690, 195}, font, nullptr);
    child(L"BUTTON", L"Send", kButton, 0, tw({1680, 4560, 810, 345}), bold, nullptr);
    child(L"STATIC", L"", kLabel, 0, tw({210, 4020, 2445, 270}), font, nullptr);
    child(L"BUTTON", L"Proxy Settings", kButton, 0, tw({2160, 960, 1395, 405}), font, nullptr);
    child(L"BUTTON", L"Get History", kButton, 0, tw({2640, 4530, 1140, 345}), font, nullptr);
    child(L"BUTTON", L"About", kButton, 0, tw({180, 4560, 810, 345}), bold, nullptr);
    HWND progress = child(PROGRESS_CLASSW, L"", 0, 0, tw({240, 5280, 3495, 375}), font, nullptr);
    SendMessageW(progress, PBM_SETRANGE32, 0, 100);
    SendMessageW(progress, PBM_SETPOS, 0, 0);
    return by_hand::run();
}
