// How closely the sender's 100 ms polls follow the library, what they cost while idle, and
// how long a 1 MiB history takes to land in the message text.
//
// Run: scripts/with-wine.sh scripts/wine.sh build/win64/tests/sender_polls_bench.exe
#include "sender/Unit1.h"
#include "tests/support/paint_count.h"
#include "tests/support/ui_test.h"

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using sender::Form1;
using sender::TForm1;

using clock_type = std::chrono::steady_clock;

namespace {

// Steady-clock ticks of the status line's latest WM_SETTEXT; 0 means none since the last reset.
std::atomic<clock_type::time_point::rep> statusShownAt{0};

// Stamps the time before passing the message on, so a latency ends when the new text reaches the
// label, not when it is painted.
LRESULT CALLBACK stampText(HWND hwnd, UINT msg, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
    if (msg == WM_SETTEXT)
        statusShownAt = clock_type::now().time_since_epoch().count();
    return DefSubclassProc(hwnd, msg, w, l);
}

double ms(clock_type::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void statusLatency() {
    // A worker changes the library's status at random moments; the status line's WM_SETTEXT
    // tells when the window showed it.
    SetWindowSubclass(Form1->lblStatus->handle(), stampText, 1, 0);
    Fake_SetLiveStatus(1);
    uitest::click(Form1->cmdSend->handle());
    std::vector<double> latencies;
    std::mt19937 random(7);
    for (int i = 0; i < 40; ++i) {
        // The condition is never true, so this waits its full 50 to 149 ms and the change lands at
        // varying points of the 100 ms poll. The fixed seed repeats the same waits in each run.
        uitest::waitFor([] { return false; }, std::chrono::milliseconds(50 + random() % 100));
        // Cleared before the change: a stamp left from the round before would end the wait below
        // at once.
        statusShownAt = 0;
        auto changed = clock_type::now();
        // The status starts at 1 and round 0 sets 2, round 1 sets 1, and so on, so each round is a
        // real change.
        Fake_SetLiveStatus(i % 2 ? 1 : 2);
        uitest::waitFor([] { return statusShownAt != 0; }, std::chrono::seconds(2));
        latencies.push_back(
            ms(clock_type::time_point(clock_type::duration(statusShownAt.load())) - changed));
    }
    Fake_SetLiveStatus(0);
    uitest::waitFor([] { return Form1->cmdSend->enabled(); });
    RemoveWindowSubclass(Form1->lblStatus->handle(), stampText, 1);
    std::sort(latencies.begin(), latencies.end());
    std::printf("status latency: median %.1f ms, worst %.1f ms over %zu changes "
                "(target: at most 110 ms)\n",
                latencies[latencies.size() / 2], latencies.back(), latencies.size());
}

void idle() {
    Fake_Reset();
    uitest::waitFor([] { return false; }, std::chrono::seconds(2));
    std::printf("idle for 2 s: %d library calls, timers %s (target: none)\n", Fake_CallCount(),
                Form1->Timer1->enabled() || Form1->Timer2->enabled() ? "running" : "off");
}

// Times the same text by two routes, through Timer2's tick and straight into edSMS, so the ratio
// shows what the fetch adds to the control's own cost.
void bigHistory() {
    std::string history;
    while (history.size() < (1u << 20))
        history += "2026-12-15 10:00  to +40 721123456  a message of the history\r\n";
    // Each line is 62 bytes, so the loop stops at 16,913 lines (1,048,606 bytes); this cuts the
    // last one to make exactly 1,048,576.
    history.resize(1u << 20);
    // Widening byte by byte is enough because the text is plain ASCII.
    std::wstring wide(history.begin(), history.end());
    std::vector<double> viaPoll, direct;
    for (int i = 0; i < 7; ++i) {
        Fake_Reset();
        int32_t done = 0;
        Fake_ScriptStatuses(&done, 1);
        Fake_ScriptHistory(static_cast<uint32_t>(history.size()), history.c_str(),
                           history.size() + 1);
        Form1->edSMS->setText(L"");
        uitest::click(Form1->ButtHistory->handle());
        auto start = clock_type::now();
        // Called directly, so the wait for the timer to fire stays out of the figure.
        Form1->Timer2->OnTimer(); // the tick that reads status 0 and fetches
        viaPoll.push_back(ms(clock_type::now() - start));

        // Emptied again, so both routes start from an empty box.
        Form1->edSMS->setText(L"");
        start = clock_type::now();
        Form1->edSMS->setText(wide);
        direct.push_back(ms(clock_type::now() - start));
    }
    std::sort(viaPoll.begin(), viaPoll.end());
    std::sort(direct.begin(), direct.end());
    // Of seven sorted runs, index 3 is the true middle.
    double a = viaPoll[viaPoll.size() / 2], b = direct[direct.size() / 2];
    std::printf("1 MiB history: from status 0 to shown %.1f ms, set directly %.1f ms, "
                "ratio %.2f (target: at most 1.5)\n",
                a, b, a / b);
}

} // namespace

// Form1 must be set before the measurements, which reach the window through it; form1 keeps
// ownership until main returns.
int main() {
    ui::TApplication::instance().initialize();
    auto form1 = std::make_unique<TForm1>(POINT{577, 264});
    Form1 = form1.get();
    Form1->show();
    statusLatency();
    idle();
    uitest::paintsWhileTheStatusStays(Form1->handle(), *Form1->lblStatus, Form1->cmdSend->handle(),
                                      5);
    bigHistory();
    return 0;
}
