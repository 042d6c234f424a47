#include "ui/fonts.h"

#include <map>
#include <string>
#include <tuple>

namespace ui {

HFONT font(const wchar_t* face, int pixelHeight, bool bold) {
    static std::map<std::tuple<std::wstring, int, bool>, HFONT> fonts;
    auto key = std::make_tuple(std::wstring(face), pixelHeight, bold);
    auto found = fonts.find(key);
    if (found != fonts.end())
        return found->second;
    // A negative height asks for the character height, as the form descriptions give it.
    HFONT f = CreateFontW(-pixelHeight, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                          DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH | FF_DONTCARE, face);
    fonts.emplace(key, f);
    return f;
}

} // namespace ui
