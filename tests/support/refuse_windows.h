// While it is set, the system refuses to make any window of one class on this thread (as it
// does when a hook or the window's own creation says no).
#pragma once

#include <windows.h>

#include <cwchar>

namespace uitest {

class RefuseWindows {
  public:
    explicit RefuseWindows(const wchar_t* className) {
        refused = className;
        hook_ = SetWindowsHookExW(WH_CBT, refuse, nullptr, GetCurrentThreadId());
    }
    ~RefuseWindows() { UnhookWindowsHookEx(hook_); }
    RefuseWindows(const RefuseWindows&) = delete;
    RefuseWindows& operator=(const RefuseWindows&) = delete;

  private:
    static LRESULT CALLBACK refuse(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_CREATEWND) {
            wchar_t name[64] = L"";
            GetClassNameW(reinterpret_cast<HWND>(wParam), name, 64);
            if (_wcsicmp(name, refused) == 0)
                return 1;
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline const wchar_t* refused = nullptr;
    HHOOK hook_;
};

} // namespace uitest
