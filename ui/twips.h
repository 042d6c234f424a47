// Twips (1/1440 inch) and points to pixels on this screen, with its real pixels per inch.
#pragma once

#include "ui/control.h"

namespace ui {

int twipsToPixelsX(int twips);
int twipsToPixelsY(int twips);
// A control's box given in twips, as a form description in twips gives it.
Bounds twips(int left, int top, int width, int height);
// A font size in points (e.g. 8.25) as a character height in pixels.
int pointsToPixels(double points);

} // namespace ui
