#include "win/dpi.h"

#include "win/procedure.h"
#include "win/unique_handle.h"

namespace win {
namespace {

int screenDpi() {
    WindowDC screen(nullptr);
    return GetDeviceCaps(screen.get(), LOGPIXELSY);
}

} // namespace

int systemDpi() {
    // Windows 10 1607 on; before it, the screen's (the same value: it is fixed at sign-in).
    using GetDpiForSystem = UINT(WINAPI*)();
    static const int dpi = [] {
        auto get = systemProcedure<GetDpiForSystem>(L"user32.dll", "GetDpiForSystem");
        return get ? static_cast<int>(get()) : screenDpi();
    }();
    return dpi;
}

int dpiOf(HWND window) {
    // Windows 10 1607 on.
    using GetDpiForWindow = UINT(WINAPI*)(HWND);
    static const auto forWindow =
        systemProcedure<GetDpiForWindow>(L"user32.dll", "GetDpiForWindow");
    if (forWindow)
        if (UINT dpi = forWindow(window))
            return static_cast<int>(dpi);
    // Windows 8.1: the monitor's effective DPI.
    using GetDpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const auto forMonitor =
        systemProcedure<GetDpiForMonitor>(L"shcore.dll", "GetDpiForMonitor");
    UINT x = 0, y = 0;
    if (forMonitor &&
        SUCCEEDED(forMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), 0, &x, &y)) && y)
        return static_cast<int>(y);
    // Windows 7: one DPI for every monitor.
    return systemDpi();
}

int scale(int length, int dpi, int unitsPerInch) {
    return MulDiv(length, dpi, unitsPerInch);
}

SIZE frameSize(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, int dpi) {
    // Windows 10 1607 on: the frame's own metrics at that DPI.
    using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi =
        systemProcedure<AdjustForDpi>(L"user32.dll", "AdjustWindowRectExForDpi");
    RECT frame{0, 0, clientWidth, clientHeight};
    if (adjustForDpi)
        adjustForDpi(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi));
    else
        AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

} // namespace win
