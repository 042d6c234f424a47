// The monitors of a run on two (tests/support/on-display.sh two-monitors): the primary and a
// larger second one that reaches beyond it on the right and below, so that a window beyond
// the primary's edges is on the second monitor only. On one monitor there is no pair.
#pragma once

#include <windows.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace monitortest {

struct TwoMonitors {
    MONITORINFO primary;
    MONITORINFO second;
};

inline BOOL CALLBACK addMonitor(HMONITOR monitor, HDC, RECT*, LPARAM data) {
    MONITORINFO info{.cbSize = sizeof info};
    if (GetMonitorInfoW(monitor, &info))
        reinterpret_cast<std::vector<MONITORINFO>*>(data)->push_back(info);
    return TRUE;
}

inline std::vector<MONITORINFO> monitors() {
    std::vector<MONITORINFO> found;
    EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The pair, or none when there is one monitor or the second does not reach beyond the primary.
inline std::optional<TwoMonitors> twoMonitors() {
    auto all = monitors();
    auto primary = std::find_if(all.begin(), all.end(), [](const MONITORINFO& m) {
        return (m.dwFlags & MONITORINFOF_PRIMARY) != 0;
    });
    if (primary == all.end())
        return std::nullopt;
    auto second = std::find_if(all.begin(), all.end(), [&](const MONITORINFO& m) {
        return m.rcWork.right > primary->rcWork.right && m.rcWork.bottom > primary->rcWork.bottom;
    });
    if (second == all.end())
        return std::nullopt;
    return TwoMonitors{*primary, *second};
}

inline bool inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

} // namespace monitortest
