// How closely smsdesk-compact's one-second polls follow the library, and what they cost
// while idle.
//
// Run: scripts/with-wine.sh scripts/wine.sh build/win64/tests/compact_polls_bench.exe
#include "compact/Form1.h"
#include "compact/Form2.h"
#include "tests/support/paint_count.h"
#include "tests/support/ui_test.h"

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

using compact::Form1;

using clock_type = std::chrono::steady_clock;

namespace {

// Steady-clock ticks of the latest WM_SETTEXT on the status line; 0 means none since statusLatency
// last cleared it.
std::atomic<clock_type::time_point::rep> statusShownAt{0};
int formTimerMessages = 0;

LRESULT CALLBACK stampText(HWND hwnd, UINT msg, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
    // The stamp is taken before the control handles the message, so its own work on the new text
    // is not in the latency.
    if (msg == WM_SETTEXT)
        statusShownAt = clock_type::now().time_since_epoch().count();
    return DefSubclassProc(hwnd, msg, w, l);
}

LRESULT CALLBACK countTimers(int code, WPARAM wParam, LPARAM lParam) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    // A message that is peeked at but left in the queue passes this hook too; counting only
    // PM_REMOVE counts each timer message once.
    if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == WM_TIMER &&
        msg->hwnd == Form1->handle())
        ++formTimerMessages;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

double ms(clock_type::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void pause(std::chrono::milliseconds d) {
    // The condition never holds, so the wait lasts the whole of d.
    uitest::waitFor([] { return false; }, d);
}

void statusLatency() {
    // The library's status changes at random moments within the poll's second; the status
    // line's WM_SETTEXT tells when the window showed it.
    SetWindowSubclass(Form1->lblStatus->handle(), stampText, 1, 0);
    // Set before the click, so that the polls find a transaction still running.
    Fake_SetLiveStatus(1);
    uitest::click(Form1->CmdSEND->handle());
    pause(std::chrono::milliseconds(1500));
    std::vector<double> latencies;
    // The fixed seed gives the same pauses, 100 to 999 ms, in each run.
    std::mt19937 random(7);
    for (int i = 0; i < 12; ++i) {
        pause(std::chrono::milliseconds(100 + random() % 900));
        // Cleared before the change; a stamp left from an earlier text would end the wait at once.
        statusShownAt = 0;
        auto changed = clock_type::now();
        // Starts with 2 (i = 0), then 1, 2 and so on: with the 1 set before the click, each status
        // differs from the one before it.
        Fake_SetLiveStatus(i % 2 ? 1 : 2);
        uitest::waitFor([] { return statusShownAt != 0; }, std::chrono::seconds(3));
        latencies.push_back(
            ms(clock_type::time_point(clock_type::duration(statusShownAt.load())) - changed));
    }
    Fake_SetLiveStatus(0);
    // The send has to end here, because idle() next expects both timers to be off.
    uitest::waitFor([] { return Form1->CmdSEND->enabled(); });
    RemoveWindowSubclass(Form1->lblStatus->handle(), stampText, 1);
    std::sort(latencies.begin(), latencies.end());
    std::printf("status latency: median %.1f ms, worst %.1f ms over %zu changes "
                "(target: at most 1050 ms)\n",
                latencies[latencies.size() / 2], latencies.back(), latencies.size());
}

void idle() {
    Fake_Reset();
    formTimerMessages = 0;
    HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, countTimers, nullptr, GetCurrentThreadId());
    pause(std::chrono::seconds(3));
    UnhookWindowsHookEx(hook);
    std::printf("idle for 3 s: %d library calls, %d timer messages, timers %s (target: none)\n",
                Fake_CallCount(), formTimerMessages,
                Form1->TimerInfo->enabled() || Form1->TimerHistory->enabled() ? "running" : "off");
}

} // namespace

int main() {
    ui::TApplication::instance().initialize();
    Fake_Reset();
    Form1->show();
    statusLatency();
    idle();
    uitest::paintsWhileTheStatusStays(Form1->handle(), *Form1->lblStatus, Form1->CmdSEND->handle(),
                                      5);
    Form1.unload();
    return 0;
}
