/*
 * Makes the system's progress bar a control of a form; the position lives in the native window and
 * is asked of it at each call.
 */
#include "ui/progress_bar.h"

#include <commctrl.h>

namespace ui {

TProgressBar::TProgressBar(TForm& form, const Desc& d)
    : TControl(form, {.className = PROGRESS_CLASSW,
                      .style = d.tabStop ? WS_TABSTOP : 0u,
                      .bounds = d.bounds,
                      .hint = d.hint}) {
    SendMessageW(hwnd_, PBM_SETRANGE32, 0, 100);
    SendMessageW(hwnd_, PBM_SETPOS, 0, 0);
}

int TProgressBar::position() const {
    return static_cast<int>(SendMessageW(hwnd_, PBM_GETPOS, 0, 0));
}

} // namespace ui
