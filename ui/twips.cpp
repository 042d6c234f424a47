/*
 * Scales twips and points to pixels by the screen's DPI, which is asked once per axis, at first
 * use, and kept.
 */
#include "ui/twips.h"

#include <cmath>

namespace ui {
namespace {
const int kTwipsPerInch = 1440;

// The screen's pixels per inch; it does not change while the program runs.
int screenDpi(int axis) {
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, axis);
    ReleaseDC(nullptr, screen);
    return dpi;
}
int dpiX() {
    static const int dpi = screenDpi(LOGPIXELSX);
    return dpi;
}
int dpiY() {
    static const int dpi = screenDpi(LOGPIXELSY);
    return dpi;
}
} // namespace

int twipsToPixelsX(int twips) {
    // MulDiv keeps a 64-bit product and rounds to nearest: at 96 DPI, 100 twips are 6.67 pixels
    // and give 7.
    return MulDiv(twips, dpiX(), kTwipsPerInch);
}

int twipsToPixelsY(int twips) {
    return MulDiv(twips, dpiY(), kTwipsPerInch);
}

Bounds twips(int left, int top, int width, int height) {
    return {twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width),
            twipsToPixelsY(height)};
}

int pointsToPixels(double points) {
    // At 96 DPI, 8.25 points give 11 pixels.
    return static_cast<int>(std::lround(points * dpiY() / 72.0));
}

} // namespace ui
