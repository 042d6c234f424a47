#include "telvora/progress.h"

#include <commctrl.h>

namespace telvora {

void ProgressBar::moveTo(int position) {
    if (position == shown_)
        return;
    shown_ = position;
    // The bar belongs to the caller's thread: post, never send (a send would wait for that
    // thread, which may itself be waiting for us), and only while the handle is a window (the
    // caller may have closed it, or handed no bar at all).
    if (IsWindow(bar_))
        PostMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void StageProgress::at(int percent) const {
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    bar_.moveTo(from_ + (to_ - from_) * percent / 100);
}

} // namespace telvora
