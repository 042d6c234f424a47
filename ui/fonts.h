// The few fonts the forms use, created once and kept for the life of the program.
#pragma once

#include <windows.h>

namespace ui {

// A font by face, character height in pixels and weight; the same arguments give the same HFONT.
HFONT font(const wchar_t* face, int pixelHeight, bool bold = false);

} // namespace ui
