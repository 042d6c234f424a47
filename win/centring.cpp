#include "win/centring.h"

#include <algorithm>

namespace win {
namespace {

// The monitor's work area; the primary monitor's when the monitor cannot be asked.
RECT workAreaOf(HMONITOR monitor) {
    MONITORINFO info{.cbSize = sizeof info};
    if (monitor && GetMonitorInfoW(monitor, &info))
        return info.rcWork;
    RECT primary{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &primary, 0);
    return primary;
}

// Centred on around, then moved as little as keeps it within screen (its top-left corner
// when it is larger than screen).
POINT centredWithin(SIZE frame, const RECT& around, const RECT& screen) {
    LONG x = (around.left + around.right - frame.cx) / 2;
    LONG y = (around.top + around.bottom - frame.cy) / 2;
    x = std::max(screen.left, std::min(x, screen.right - frame.cx));
    y = std::max(screen.top, std::min(y, screen.bottom - frame.cy));
    return {x, y};
}

} // namespace

POINT centredOnOwner(SIZE frame, HWND owner) {
    RECT around;
    if (!owner || !GetWindowRect(owner, &around)) {
        RECT primary = workAreaOf(nullptr);
        return centredWithin(frame, primary, primary);
    }
    return centredWithin(frame, around,
                         workAreaOf(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST)));
}

POINT centredOnMonitorOfCursor(SIZE frame) {
    POINT cursor{};
    HMONITOR monitor =
        GetCursorPos(&cursor) ? MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST) : nullptr;
    RECT screen = workAreaOf(monitor);
    return centredWithin(frame, screen, screen);
}

} // namespace win
