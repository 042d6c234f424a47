// Counts the paints of a form and of one of its labels: the form's WM_PAINT, and the label's
// own paints, each of which asks the form for its colours with WM_CTLCOLORSTATIC (also when
// the control draws at once instead of waiting for WM_PAINT, as Wine's does).
#pragma once

#include "tests/support/ui_test.h"
#include "ui/label.h"

#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace uitest {

struct PaintCount {
    HWND label = nullptr;
    int formPaints = 0;
    int labelPaints = 0;
};

// Counts into the PaintCount given as the subclass's data:
//   SetWindowSubclass(form, countPaints, 1, reinterpret_cast<DWORD_PTR>(&count))
inline LRESULT CALLBACK countPaints(HWND hwnd, UINT msg, WPARAM w, LPARAM l, UINT_PTR,
                                    DWORD_PTR data) {
    auto* count = reinterpret_cast<PaintCount*>(data);
    if (msg == WM_PAINT)
        ++count->formPaints;
    else if (msg == WM_CTLCOLORSTATIC && reinterpret_cast<HWND>(l) == count->label)
        ++count->labelPaints;
    return DefSubclassProc(hwnd, msg, w, l);
}

// Paints now whatever of the form and its controls is waiting to be painted, after the
// messages already queued.
inline void paintPending(HWND form) {
    waitFor([] { return HIWORD(GetQueueStatus(QS_ALLINPUT & ~QS_PAINT)) == 0; });
    RedrawWindow(form, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASENOW | RDW_ALLCHILDREN);
}

// For the poll benchmarks: while the library's status stays, a poll sets the same status text on
// every tick; prints how often the main window and the status line were painted meanwhile.
inline void paintsWhileTheStatusStays(HWND mainWindow, ui::TLabel& status, HWND send,
                                      unsigned seconds) {
    Fake_Reset();
    Fake_SetLiveStatus(1);
    paintPending(mainWindow);
    PaintCount count{status.handle()};
    SetWindowSubclass(mainWindow, countPaints, 7, reinterpret_cast<DWORD_PTR>(&count));
    std::wstring before = status.text();
    click(send);
    waitFor([] { return false; }, std::chrono::seconds(seconds));
    RemoveWindowSubclass(mainWindow, countPaints, 7);
    int polls = countCalls("TELVORA_GETSendStat");
    std::printf("%u s transaction with an unchanged status (%d polls; the status line changed "
                "%s): %d WM_PAINT of the main window, %d paints of the status line (target: "
                "none beyond the change's)\n",
                seconds, polls, before == status.text() ? "never" : "once", count.formPaints,
                count.labelPaints);
    Fake_SetLiveStatus(0);
    waitFor([send] { return IsWindowEnabled(send) != FALSE; });
}

} // namespace uitest
