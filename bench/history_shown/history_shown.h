// What the two history benchmarks share: a history as the library hands it out, and the
// timing of the poll's tick that shows it, size by size.
//
// The tick that reads status 0 fetches the history and sets it into the message field in one
// go, on the window's thread: for that long the window answers no message. The paint that
// follows is timed apart (the window answers messages between the two).
#pragma once

#include "bench/bench_clock.h"
#include "bench/median.h"
#include "telvora/store/history_store.h"
#include "tests/fake/fake_control.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace history_bench {

// A history of size bytes as the library hands it out: newest first, CR LF between lines,
// each line a message of 1 to 160 characters of words, with the gateway's answer.
inline std::string historyOf(size_t size) {
    static const char* const words[] = {"see",      "you",  "at", "the",  "station", "tomorrow",
                                        "morning,", "call", "me", "when", "ready",   "ok"};
    std::mt19937 random(11);
    std::string history;
    while (history.size() < size) {
        std::string text;
        size_t length = 1 + random() % 160;
        while (text.size() < length)
            text += std::string(words[random() % std::size(words)]) + " ";
        text.resize(length);
        if (!history.empty())
            history += "\r\n";
        history += "2024-05-01 12:34:56, to +40700900002, " + text + "  [0: Accepted for delivery]";
    }
    // Cut back to whole lines, as the library does.
    while (history.size() > size)
        history.resize(history.rfind("\r\n"));
    return history;
}

struct Program {
    const char* name;
    HWND window;                      // the main window
    std::function<void()> startFetch; // presses Get History
    std::function<void()> tick;       // the history poll's tick that reads status 0
    std::function<void()> clear;      // empties the message field
};

// Times the tick (and the paint after it) for a history of size bytes: median and worst of
// runs.
inline void measure(const Program& program, size_t size, int runs) {
    std::string history = historyOf(size);
    std::vector<double> ticks, paints;
    for (int i = 0; i < runs; ++i) {
        program.clear();
        RedrawWindow(program.window, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Fake_Reset();
        const int32_t done = 0;
        Fake_ScriptStatuses(&done, 1);
        Fake_ScriptHistory(static_cast<uint32_t>(history.size()), history.c_str(),
                           history.size() + 1);
        program.startFetch();
        double start = now();
        program.tick();
        double ticked = now();
        RedrawWindow(program.window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        double painted = now();
        ticks.push_back((ticked - start) * 1000);
        paints.push_back((painted - ticked) * 1000);
    }
    std::printf("%s, %7zu bytes (%5zu KiB): tick median %7.1f ms, worst %7.1f ms; paint "
                "median %5.1f ms\n",
                program.name, history.size(), history.size() / 1024, median(ticks),
                *std::max_element(ticks.begin(), ticks.end()), median(paints));
    std::fflush(stdout);
}

// Sizes up to 1 MiB (or those given on the command line, in KiB), then the library's cap.
inline void run(const Program& program, int argc, wchar_t** argv) {
    std::vector<size_t> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(static_cast<size_t>(_wtoi(argv[i])) * 1024);
    if (sizes.empty())
        sizes = {32 << 10,  64 << 10,  128 << 10, 192 << 10,
                 256 << 10, 384 << 10, 512 << 10, 1 << 20};
    for (size_t size : sizes)
        measure(program, size, size > (1 << 20) ? 1 : 7);
    std::printf("at the library's cap (%zu KiB), target: the window answers within 500 ms\n",
                telvora::HistoryStore::fetchCap / 1024);
    measure(program, telvora::HistoryStore::fetchCap,
            telvora::HistoryStore::fetchCap > (1 << 20) ? 1 : 15);
}

} // namespace history_bench
