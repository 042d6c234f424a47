// The few fonts the forms use, created once per DPI and kept for the life of the program.
#pragma once

#include <windows.h>

#include <string_view>

namespace ui {

// A font as a form description gives it: face, size in points, weight.
struct FontDesc {
    std::wstring_view face = L"MS Sans Serif";
    double points = 8.25;
    bool bold = false;
};

// The font for a monitor of dpi pixels per inch; the same arguments give the same HFONT.
HFONT font(const FontDesc& desc, int dpi);
// Its character height in pixels at dpi (8.25 points: 11 pixels at 96, 17 at 144).
int fontHeight(const FontDesc& desc, int dpi);
// The height of a line of the font (its cell, as GetTextMetrics gives it), measured once per
// font on the DC of window: each measurement costs the system a DC.
int lineHeight(HFONT font, HWND window);

} // namespace ui
