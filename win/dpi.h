// Pixels per inch: of the system, of the monitor a window is on, and designed sizes scaled to
// them. The functions that newer Windows has for this are looked up at run time, so that
// everything of ours still starts on Windows 7.
#pragma once

#include <windows.h>

#ifndef WM_GETDPISCALEDSIZE
#define WM_GETDPISCALEDSIZE 0x02E4 // Windows 10 1703 on
#endif

namespace win {

// Layouts in pixels are drawn at 96 pixels per inch (100 %).
inline constexpr int kDesignDpi = 96;

// The DPI the system was started with (the primary monitor's at sign-in).
int systemDpi();
// The DPI of the monitor the window is on, as far as this Windows tells it.
int dpiOf(HWND window);

// A length in units of which unitsPerInch make an inch, in pixels at dpi (rounded to nearest).
int scale(int length, int dpi, int unitsPerInch = kDesignDpi);

// The window size that gives a client area of the given size, with that style, at dpi: what a
// window answers WM_GETDPISCALEDSIZE with.
SIZE frameSize(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, int dpi);

} // namespace win
