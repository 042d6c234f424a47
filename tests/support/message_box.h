// Message boxes that the code under test raises on this thread: read and dismissed from inside
// their own modal loop.
#pragma once

#include "tests/support/ui_test.h"

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

namespace uitest {

struct SeenBox {
    std::wstring caption;
    std::wstring text;
    UINT icon = 0;            // MB_ICONERROR etc.; 0 when it cannot be told
    std::vector<int> buttons; // the shown ones' commands (IDOK, IDYES...), in creation order
    int defaultButton = 0;    // the command of the default button; 0 when none
};

// The visible message box of this thread, or null.
inline HWND messageBoxOfThisThread() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM out) CALLBACK -> BOOL {
            wchar_t cls[16] = L"";
            GetClassNameW(hwnd, cls, 16);
            if (wcscmp(cls, L"#32770") == 0 && IsWindowVisible(hwnd)) {
                *reinterpret_cast<HWND*>(out) = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

inline SeenBox readBox(HWND box) {
    SeenBox seen{windowText(box), windowText(GetDlgItem(box, 0xFFFF))};
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t cls[16] = L"";
        GetClassNameW(child, cls, 16);
        LONG style = GetWindowLongW(child, GWL_STYLE);
        if (_wcsicmp(cls, L"Button") != 0 || !(style & WS_VISIBLE))
            continue;
        seen.buttons.push_back(GetDlgCtrlID(child));
        // The button drawn as the default (Wine's box answers DM_GETDEFID with IDOK whatever
        // it shows).
        if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            seen.defaultButton = GetDlgCtrlID(child);
    }
    return seen;
}

// Answers a box by the Enter key, as a hurried user does: the default button's command.
inline constexpr int kEnter = 0;

// The next message box of this thread is read into `seen` and answered with the command
// given (IDOK, IDYES, IDNO...) as its button would, or with kEnter on its focused button.
// Returns the id for cancelWhenReady, for when no box is to come.
inline UINT_PTR answerNextBox(std::vector<SeenBox>& seen, int answer) {
    return whenReady([] { return messageBoxOfThisThread() != nullptr; },
                     [&seen, answer] {
                         HWND box = messageBoxOfThisThread();
                         seen.push_back(readBox(box));
                         if (answer == kEnter)
                             PostMessageW(GetFocus(), WM_KEYDOWN, VK_RETURN, 1);
                         else
                             PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(answer), 0);
                     });
}

// The next message box of this thread is read into `seen` and closed with OK.
inline void dismissNextBox(std::vector<SeenBox>& seen) {
    answerNextBox(seen, IDOK);
}

} // namespace uitest
