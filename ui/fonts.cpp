/*
 * Creates fonts on demand and caches them and their line heights in maps that are not emptied
 * while the program runs. A handle from font() is therefore shared: callers must not delete it,
 * and lineHeight() can use it as a key.
 */
#include "ui/fonts.h"

#include "win/unique_handle.h"

#include <cmath>
#include <map>
#include <string>
#include <tuple>

namespace ui {

int fontHeight(const FontDesc& desc, int dpi) {
    // 8.25 points at 144 DPI come to 16.5, which lround() takes to 17.
    return static_cast<int>(std::lround(desc.points * dpi / 72.0));
}

HFONT font(const FontDesc& desc, int dpi) {
    static std::map<std::tuple<std::wstring, int, bool>, HFONT> fonts;
    int height = fontHeight(desc, dpi);
    // Keyed by the rounded height, so point sizes that meet at the same pixel height share one
    // font.
    auto key = std::make_tuple(std::wstring(desc.face), height, desc.bold);
    auto found = fonts.find(key);
    if (found != fonts.end())
        return found->second;
    // A negative height asks for the character height, as the form descriptions give it.
    HFONT f = CreateFontW(-height, 0, 0, 0, desc.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                          DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH | FF_DONTCARE, std::get<0>(key).c_str());
    fonts.emplace(key, f);
    return f;
}

int lineHeight(HFONT font, HWND window) {
    static std::map<HFONT, int> heights;
    auto found = heights.find(font);
    if (found != heights.end())
        return found->second;
    TEXTMETRICW metrics{};
    bool measured = false;
    {
        win::WindowDC dc(window);
        // Declared after the DC, so the selection ends before the DC does.
        win::Selection selected(dc.get(), font);
        measured = GetTextMetricsW(dc.get(), &metrics) != FALSE;
    }
    if (!measured)
        return 0; // asked again next time
    heights.emplace(font, static_cast<int>(metrics.tmHeight));
    return static_cast<int>(metrics.tmHeight);
}

} // namespace ui
