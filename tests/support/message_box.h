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
    UINT icon = 0; // MB_ICONERROR etc.; 0 when it cannot be told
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

// The next message box of this thread is read into `seen` and closed with OK.
inline void dismissNextBox(std::vector<SeenBox>& seen) {
    whenReady([] { return messageBoxOfThisThread() != nullptr; },
              [&seen] {
                  HWND box = messageBoxOfThisThread();
                  seen.push_back({windowText(box), windowText(GetDlgItem(box, 0xFFFF))});
                  PostMessageW(box, WM_COMMAND, IDOK, 0);
              });
}

} // namespace uitest
