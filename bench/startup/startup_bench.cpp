// Start-up time: from process start until the main window is shown and idle, for smsdesk,
// smsdesk-linked and smsdesk-compact (with this build's TELVORA.dll beside them, as they ship),
// for each one's main window written by hand in plain Win32 (bench/yardsticks), for smsdesk's
// whole start-up sequence written by hand (main window, library, hidden proxy window), and for
// a bare window. The programs take turns
// (A B C A B C ...), so that whatever else loads the machine falls on all of them alike;
// prints the medians, their ratios and the median of each turn's ratio, and the i686
// release's sizes against the yardsticks'.
// bench/startup/run.sh runs it on both builds; or run it under scripts/with-wine.sh, after
// building both presets:
//   startup_bench [RUNS]   (default 15)
#include "compact/compact_look.h"
#include "sender/sender_look.h"
#include "bench/bench_clock.h"
#include "bench/median.h"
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

// Bytes, or -1 when the file is not there.
long long fileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

struct Program {
    const char* name;
    std::wstring exe;
    std::wstring caption;
    int yardstick; // index of the program it is measured against; -1: none
    std::vector<double> times;
    int sequence = -1; // index of the same start-up sequence written by hand; -1: none
};

// The median of each turn's ratio: a program and its yardstick run one after the other, so a
// change in the machine's load falls on both.
double turnsRatio(const Program& program, const Program& yardstick) {
    std::vector<double> ratios;
    for (size_t i = 0; i < program.times.size(); ++i)
        ratios.push_back(program.times[i] / yardstick.times[i]);
    return median(ratios);
}

void printSizes() {
    struct Pair {
        const char* name;
        const wchar_t* program;
        const char* yardstickName;
        const wchar_t* yardstick;
    };
    const Pair pairs[] = {
        {"smsdesk.exe", L"\\sender\\smsdesk.exe", "sender_by_hand.exe",
         L"\\bench\\yardsticks\\sender_by_hand.exe"},
        {"smsdesk-linked.exe", L"\\sender\\smsdesk-linked.exe", "sender_by_hand.exe",
         L"\\bench\\yardsticks\\sender_by_hand.exe"},
        {"smsdesk-compact.exe", L"\\compact\\smsdesk-compact.exe", "compact_by_hand.exe",
         L"\\bench\\yardsticks\\compact_by_hand.exe"},
    };
    std::printf("i686 release sizes (%ls):\n", I686_BUILD);
    for (const Pair& p : pairs) {
        long long program = fileSize(std::wstring(I686_BUILD) + p.program);
        long long yardstick = fileSize(std::wstring(I686_BUILD) + p.yardstick);
        if (program < 0 || yardstick < 0) {
            std::printf("  %s or %s not built: cmake --build --preset win32\n", p.name,
                        p.yardstickName);
            continue;
        }
        std::printf("  %-20s %7.1f KiB   %-20s %7.1f KiB   %+.1f KiB\n", p.name, program / 1024.0,
                    p.yardstickName, yardstick / 1024.0, (program - yardstick) / 1024.0);
    }
}

} // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    Scratch scratch(L"startup_bench");
    std::vector<Program> programs = {
        {"bare window", scratch.copy(BARE_WINDOW_PATH), L"Bare window", -1, {}},
        {"smsdesk by hand", scratch.copy(SENDER_BY_HAND_PATH), sender::kMainCaption, -1, {}},
        {"sequence by hand", scratch.copy(SEQUENCE_BY_HAND_PATH), sender::kMainCaption, -1, {}},
        {"smsdesk", scratch.copy(SMSDESK_PATH), sender::kMainCaption, 1, {}, 2},
        {"smsdesk-linked", scratch.copy(LINKED_PATH), sender::kMainCaption, 1, {}, 2},
        {"compact by hand", scratch.copy(COMPACT_BY_HAND_PATH), compact::kMainCaption, -1, {}},
        {"smsdesk-compact", scratch.copy(COMPACT_PATH), compact::kMainCaption, 5, {}},
    };
    scratch.copy(TELVORA_PATH, L"TELVORA.dll");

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
    std::printf("start-up until the main window is shown and idle, median of %d runs, taking "
                "turns:\n",
                runs);
    for (const Program& p : programs) {
        double m = median(p.times);
        std::printf("  %-16s %7.1f ms", p.name, m * 1000);
        if (&p != &programs[0])
            std::printf("   %5.2f x the bare window", m / bare);
        if (p.yardstick >= 0) {
            const Program& hand = programs[static_cast<size_t>(p.yardstick)];
            std::printf("   %5.2f x by hand, median of the turns' ratios %5.2f (target: at most "
                        "1.05)",
                        m / median(hand.times), turnsRatio(p, hand));
        }
        if (p.sequence >= 0) {
            const Program& hand = programs[static_cast<size_t>(p.sequence)];
            std::printf("\n  %-16s %7s      %5.2f x its whole sequence by hand, median of the "
                        "turns' ratios %5.2f",
                        "", "", m / median(hand.times), turnsRatio(p, hand));
        }
        std::printf("\n");
    }
    printSizes();
    return 0;
}
