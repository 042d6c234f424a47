// A program's windows at display scales, walked through for any program: each laid out for
// the DPI of the run's monitor, and again each time it is moved to a monitor of another DPI,
// back pixel for pixel where it started. A program's scale test describes its windows (their
// controls' boxes at 96 pixels per inch) and runs the two walks.
#pragma once

#include "tests/support/scale_check.h"
#include "ui/form.h"

#include <gtest/gtest.h>

#include <vector>

namespace scaletest {

struct Window {
    const char* name;
    ui::TForm* (*form)(); // made or loaded when first asked for
    SIZE client96;
    std::vector<Piece> (*pieces)();
};

// "MS Sans Serif" 8.25 points, every program's font: 11 pixels high at 96 pixels per inch.
inline constexpr int kMsSansSerifHeight96 = 11;

inline void expectEveryWindowLaidOutForTheRunsDpi(const std::vector<Window>& windows,
                                                  int fontHeight96) {
    int dpi = dpiUnderTest();
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(w.form()->dpi(), dpi);
        EXPECT_EQ(reportedDpi(w.form()->handle()), dpi);
        expectLaidOutFor(dpi, w.form()->handle(), w.client96, w.pieces(), fontHeight96);
    }
}

inline void expectEveryWindowLaidOutAgainWhenMoved(const std::vector<Window>& windows,
                                                   int fontHeight96) {
    const auto boxesOf = [](const std::vector<Piece>& pieces) {
        std::vector<RECT> boxes;
        for (const Piece& p : pieces)
            boxes.push_back(clientBoxOf(p.hwnd));
        return boxes;
    };
    int start = dpiUnderTest();
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        HWND form = w.form()->handle();
        std::vector<RECT> before = boxesOf(w.pieces());
        for (int dpi : {120, 144, 192, 96, start}) {
            SCOPED_TRACE(dpi);
            moveToMonitorOf(form, dpi);
            EXPECT_EQ(w.form()->dpi(), dpi);
            expectLaidOutFor(dpi, form, w.client96, w.pieces(), fontHeight96, OwnLayoutOnly);
        }
        // Back where it started, pixel for pixel.
        std::vector<RECT> after = boxesOf(w.pieces());
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_TRUE(EqualRect(&before[i], &after[i])) << w.pieces()[i].name;
    }
}

} // namespace scaletest
