// Where smsdesk's start-up time goes, step by step, timed inside the process: the sender's own
// start-up (sender/main.cpp) with the real forms and binding, the gateway library's load split
// into the system libraries it imports and the library itself, and the proxy window, which is
// made when it is first needed. Each step that happens once per process is timed in a
// fresh process of its own: the program starts itself once per mode and run, the modes taking
// turns, and prints the median and the spread of each step.
//   startup_phases [RUNS] [LIBRARY]   (default 15 runs; LIBRARY: the TELVORA.dll to load,
//                                      default the one this build makes)
// Run it under scripts/with-wine.sh (bench/startup/run.sh does, on both builds).
#include "bench/bench_clock.h"
#include "bench/median.h"
#include "bench/yardsticks/sender_by_hand.h"
#include "sender/Unit1.h"
#include "sender/Unit2.h"
#include "sender/sender_look.h"
#include "tests/driver/driver.h"
#include "ui/application.h"

#include <algorithm>
#include <commctrl.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::FILE* results = nullptr; // where a measuring run writes its steps

void report(const char* mode, const std::string& step, double seconds) {
    std::fprintf(results, "%s\t%s\t%.3f\n", mode, step.c_str(), seconds * 1000);
}

std::wstring besideMe(const wchar_t* name) {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L'\\') + 1) + name;
}

// The names of the DLLs a PE file imports, from its import directory.
std::vector<std::string> importsOf(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto at = [&](size_t offset) { return file.data() + offset; };
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(at(0));
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(at(static_cast<size_t>(dos->e_lfanew)));
    auto* sections = IMAGE_FIRST_SECTION(nt);
    auto fileOffset = [&](DWORD rva) -> size_t {
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            const IMAGE_SECTION_HEADER& s = sections[i];
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + s.Misc.VirtualSize)
                return rva - s.VirtualAddress + s.PointerToRawData;
        }
        return 0;
    };
    DWORD importRva = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    std::vector<std::string> names;
    if (!importRva)
        return names;
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(at(fileOffset(importRva)));
         d->Name; ++d)
        names.emplace_back(at(fileOffset(d->Name)));
    return names;
}

// The library as the binding loads it, in one call: its imports come with it.
void libraryWhole(const std::wstring& library) {
    double t = now();
    HMODULE module = LoadLibraryW(library.c_str());
    report("library", "TELVORA.dll with what it imports, in one LoadLibrary", now() - t);
    if (!module)
        std::fprintf(stderr, "could not load the library\n");
}

// The same load taken apart: each imported system library that is not in the process yet
// (with whatever it brings along, and its start-up), then the library itself: mapping,
// relocation, its manifest, the C++ runtime's start-up and its DllMain.
void libraryParts(const std::wstring& library) {
    for (const std::string& name : importsOf(library)) {
        if (GetModuleHandleA(name.c_str()))
            continue;
        double t = now();
        LoadLibraryA(name.c_str());
        report("library", "  " + name, now() - t);
    }
    double t = now();
    LoadLibraryW(library.c_str());
    report("library", "  TELVORA.dll itself, its imports in already", now() - t);
}

// Of the library itself, what mapping it costs (without its start-up or DllMain); and a small
// library of ours, the fake one the tests use, for comparison.
void libraryMapped(const std::wstring& library) {
    for (const std::string& name : importsOf(library))
        LoadLibraryA(name.c_str());
    double t = now();
    LoadLibraryExW(library.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    report("library", "  of which mapping it, without its start-up", now() - t);
    t = now();
    LoadLibraryW(besideMe(L"fake_telvora.dll").c_str());
    report("library", "a small library of ours (the tests' fake), for comparison", now() - t);
}

// The idle point that the start-up benchmark waits for: nothing left in the queue.
void pumpUntilIdle() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// sender/main.cpp's steps, each timed. With preloaded, the library is loaded before (not
// timed), so that Form1's step holds its controls only.
void senderSteps(const char* mode, const std::wstring& library, bool preloaded) {
    if (preloaded)
        LoadLibraryW(library.c_str());
    ui::TApplication& app = ui::TApplication::instance();
    double t = now();
    app.initialize();
    app.title = sender::kApplicationTitle;
    report(mode, "initialize (common controls, window class)", now() - t);
    t = now();
    auto form1 = std::make_unique<sender::TForm1>(POINT{577, 264});
    sender::Form1 = form1.get();
    report(mode, preloaded ? "Form1, library loaded before" : "Form1 with the binding", now() - t);
    t = now();
    sender::Form1->show();
    pumpUntilIdle();
    report(mode, "show Form1 until idle", now() - t);
    // Not part of start-up: paid when Proxy Settings is first opened or a transaction first
    // reads the proxy fields.
    t = now();
    sender::Form2.get();
    report(mode, "(later) Form2's window and controls, when first needed", now() - t);
    form1.reset();
}

// The yardstick's start-up, the same way: its window (class, font, controls), then shown.
void byHand() {
    double t = now();
    sender_by_hand::makeMainWindow();
    report("by hand", "main window with its controls (common controls, window class)", now() - t);
    t = now();
    by_hand::show();
    pumpUntilIdle();
    report("by hand", "show the main window until idle", now() - t);
    DestroyWindow(by_hand::window);
}

struct Step {
    std::string name;
    std::vector<double> ms;
};

const char* const kModes[] = {"by-hand",       "sender",        "sender-preloaded",
                              "library-whole", "library-parts", "library-mapped"};

int measure(int runs, const std::wstring& library) {
    driver::Scratch scratch(L"startup_phases");
    std::wstring self = scratch.copy(besideMe(L"startup_phases.exe"));
    std::wstring copied = scratch.copy(library, L"TELVORA.dll");
    scratch.copy(FAKE_PATH, L"fake_telvora.dll");
    std::wstring resultsFile = scratch.file(L"steps.txt");
    std::printf("start-up steps of smsdesk, timed inside the process (library: %ls)\n",
                library.c_str());
    // One warm-up turn, not counted, then the runs; every mode in a fresh process.
    for (int run = -1; run < runs; ++run) {
        for (const char* mode : kModes) {
            std::wstring file = run < 0 ? scratch.file(L"warm-up.txt") : resultsFile;
            std::wstring arguments = L"--mode " + std::wstring(mode, mode + strlen(mode)) + L" \"" +
                                     file + L"\" \"" + copied + L"\"";
            driver::Process child(self, scratch.path(), arguments);
            if (child.waitForExit() != DWORD{0}) {
                std::fprintf(stderr, "mode %s failed\n", mode);
                return 1;
            }
        }
    }
    std::ifstream in{std::filesystem::path(resultsFile)};
    std::vector<std::pair<std::string, Step>> steps; // in the order first seen
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string mode, name, ms;
        std::getline(fields, mode, '\t');
        std::getline(fields, name, '\t');
        std::getline(fields, ms, '\t');
        std::string key = mode + "\t" + name;
        auto found =
            std::find_if(steps.begin(), steps.end(), [&](const auto& s) { return s.first == key; });
        if (found == steps.end()) {
            steps.push_back({key, {mode + ": " + name, {}}});
            found = steps.end() - 1;
        }
        found->second.ms.push_back(std::atof(ms.c_str()));
    }
    std::printf("median of %d fresh processes each, ms (lowest - highest):\n", runs);
    for (const auto& [key, step] : steps)
        std::printf("  %-62s %7.2f  (%.2f - %.2f)\n", step.name.c_str(), median(step.ms),
                    *std::min_element(step.ms.begin(), step.ms.end()),
                    *std::max_element(step.ms.begin(), step.ms.end()));
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 5 && std::wstring(argv[1]) == L"--mode") {
        std::wstring mode = argv[2];
        results = _wfopen(argv[3], L"a");
        if (!results)
            return 2;
        std::wstring library = argv[4];
        if (mode == L"library-whole")
            libraryWhole(library);
        else if (mode == L"library-parts")
            libraryParts(library);
        else if (mode == L"library-mapped")
            libraryMapped(library);
        else if (mode == L"sender")
            senderSteps("sender", library, false);
        else if (mode == L"sender-preloaded")
            senderSteps("sender, library loaded before", library, true);
        else if (mode == L"by-hand")
            byHand();
        std::fclose(results);
        return 0;
    }
    int runs = argc > 1 ? std::max(1, _wtoi(argv[1])) : 15;
    std::wstring library = argc > 2 ? argv[2] : std::wstring(TELVORA_PATH);
    return measure(runs, library);
}
