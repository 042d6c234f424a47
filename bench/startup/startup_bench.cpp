// Start-up time: from process start until the main window is shown and idle, for a bare Win32
// window, smsdesk and smsdesk-compact (with the fake TELVORA.dll beside them), in turn, under
// the same Wine; prints the medians and their ratios. bench/startup/run.sh runs it on both
// builds; or run it under scripts/with-wine.sh:
//   startup_bench [RUNS]   (default 15)
#include "bench/bench_clock.h"
#include "tests/driver/driver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace driver;

namespace {

// Seconds from CreateProcess until the program is idle with its main window visible; the
// program is closed afterwards, outside the measurement. Negative if it never got there.
double startUp(const std::wstring& exe, const std::wstring& folder, const std::wstring& caption) {
    double start = now();
    Process process(exe, folder);
    if (!process.waitForInputIdle())
        return -1;
    HWND window = nullptr;
    // Usually already shown when the program first idles; poll finely in case it is not.
    for (double deadline = now() + 20; !window && now() < deadline;) {
        for (HWND w : process.windows())
            if (IsWindowVisible(w) && captionStartsWith(w, caption))
                window = w;
        if (!window)
            Sleep(1);
    }
    double elapsed = now() - start;
    if (!window)
        return -1;
    close(window);
    process.waitForExit();
    return elapsed;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    Scratch scratch(L"startup_bench");
    struct Program {
        const char* name;
        std::wstring exe;
        std::wstring caption;
        std::vector<double> times;
    };
    std::vector<Program> programs = {
        {"bare window", scratch.copy(BARE_WINDOW_PATH), L"Bare window", {}},
        {"smsdesk", scratch.copy(SMSDESK_PATH), L"Telvora 1.4 -Linking Explicitly example by ", {}},
        {"smsdesk-compact", scratch.copy(COMPACT_PATH), L"TELVORA v1.4  [", {}},
    };
    scratch.copy(FAKE_PATH, L"TELVORA.dll");

    // Warm Wine's caches and the files before counting.
    for (int i = 0; i < 2; ++i)
        for (Program& p : programs)
            startUp(p.exe, scratch.path(), p.caption);
    for (int i = 0; i < runs; ++i) {
        for (Program& p : programs) {
            double t = startUp(p.exe, scratch.path(), p.caption);
            if (t < 0) {
                std::fprintf(stderr, "%s did not show its main window\n", p.name);
                return 1;
            }
            p.times.push_back(t);
        }
    }
    double bare = median(programs[0].times);
    std::printf("start-up until the main window is shown and idle, median of %d runs:\n", runs);
    for (const Program& p : programs) {
        double m = median(p.times);
        std::printf("  %-16s %7.1f ms", p.name, m * 1000);
        if (&p != &programs[0])
            std::printf("  ratio %5.2f (target: at most 1.20)", m / bare);
        std::printf("\n");
    }
    return 0;
}
