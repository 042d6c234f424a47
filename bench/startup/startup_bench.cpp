// Start-up time: from process start until the main window is shown and idle, for a bare Win32
// window and for smsdesk (with the fake TELVORA.dll beside it), alternating, under the same
// Wine; prints the medians and their ratio. Run it under scripts/with-wine.sh:
//   startup_bench [RUNS]   (default 15)
#include "tests/driver/driver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace driver;

namespace {

double now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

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
    std::wstring bare = scratch.copy(BARE_WINDOW_PATH);
    std::wstring smsdesk = scratch.copy(SMSDESK_PATH);
    scratch.copy(FAKE_PATH, L"TELVORA.dll");
    const std::wstring bareCaption = L"Bare window";
    const std::wstring smsdeskCaption = L"Telvora 1.4 -Linking Explicitly example by ";

    // Warm Wine's caches and the files before counting.
    for (int i = 0; i < 2; ++i) {
        startUp(bare, scratch.path(), bareCaption);
        startUp(smsdesk, scratch.path(), smsdeskCaption);
    }
    std::vector<double> bareTimes, smsdeskTimes;
    for (int i = 0; i < runs; ++i) {
        double b = startUp(bare, scratch.path(), bareCaption);
        double s = startUp(smsdesk, scratch.path(), smsdeskCaption);
        if (b < 0 || s < 0) {
            std::fprintf(stderr, "a program did not show its main window\n");
            return 1;
        }
        bareTimes.push_back(b);
        smsdeskTimes.push_back(s);
    }
    double b = median(bareTimes), s = median(smsdeskTimes);
    std::printf("start-up until the main window is shown and idle, median of %d runs:\n", runs);
    std::printf("  bare window  %7.1f ms\n", b * 1000);
    std::printf("  smsdesk      %7.1f ms\n", s * 1000);
    std::printf("  ratio        %7.2f (target: at most 1.20)\n", s / b);
    return 0;
}
