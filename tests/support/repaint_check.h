// What a label's new caption repaints: the form's update region right after the change, and
// the paints that follow (tests/support/paint_count.h).
#pragma once

#include "tests/support/paint_count.h"
#include "tests/support/ui_test.h"
#include "ui/form.h"
#include "ui/label.h"

#include <gtest/gtest.h>

#include <string>

namespace uitest {

inline HRGN regionOf(const ui::Bounds& b) {
    return CreateRectRgn(b.left, b.top, b.left + b.width, b.top + b.height);
}

// Sets the label's caption to `before`, lets everything paint, then sets `after`. The same
// text must repaint nothing at all; a new one must leave the form to repaint what the old
// box uncovered and nothing beyond the label's old and new boxes, and the label must show it.
inline void expectOnlyWhatChangedRepaints(ui::TForm& form, ui::TLabel& label,
                                          const std::wstring& before, const std::wstring& after) {
    SCOPED_TRACE(testing::Message()
                 << "from \"" << std::string(before.begin(), before.end()) << "\" to \""
                 << std::string(after.begin(), after.end()) << "\"");
    HWND formWindow = form.handle();
    label.setCaption(before);
    paintPending(formWindow);
    ui::Bounds oldBox = label.bounds();

    PaintCount count{label.handle()};
    SetWindowSubclass(formWindow, countPaints, 1, reinterpret_cast<DWORD_PTR>(&count));
    label.setCaption(after);
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    int updateKind = GetUpdateRgn(formWindow, update, FALSE);
    bool labelWaits = GetUpdateRect(label.handle(), nullptr, FALSE) != FALSE;
    ui::Bounds newBox = label.bounds();
    paintPending(formWindow);
    RemoveWindowSubclass(formWindow, countPaints, 1);

    if (before == after) {
        EXPECT_EQ(updateKind, NULLREGION) << "the form waits to repaint";
        EXPECT_FALSE(labelWaits) << "the label waits to repaint";
        EXPECT_EQ(count.formPaints, 0);
        EXPECT_EQ(count.labelPaints, 0);
    } else {
        HRGN boxes = regionOf(oldBox);
        HRGN newRegion = regionOf(newBox);
        CombineRgn(boxes, boxes, newRegion, RGN_OR);
        HRGN beyond = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(CombineRgn(beyond, update, boxes, RGN_DIFF), NULLREGION)
            << "the form repaints beyond the label's old and new boxes";
        // What the old text covered and the new one does not is the form's to repaint.
        HRGN uncovered = regionOf(oldBox);
        CombineRgn(uncovered, uncovered, newRegion, RGN_DIFF);
        EXPECT_EQ(CombineRgn(uncovered, uncovered, update, RGN_DIFF), NULLREGION)
            << "the form leaves the old text showing";
        DeleteObject(uncovered);
        DeleteObject(beyond);
        DeleteObject(newRegion);
        DeleteObject(boxes);
        EXPECT_GE(count.labelPaints, 1) << "the label did not repaint";
        EXPECT_EQ(windowText(label.handle()), after);
    }
    DeleteObject(update);
}

} // namespace uitest
