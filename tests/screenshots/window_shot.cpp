// Sets up one window of a program for scripts/screenshots.sh, inside Wine's virtual desktop:
//   window_shot.exe RECT_FILE PROGRAM [--box | --press CAPTION]
// Starts PROGRAM in its own folder and waits until it shows its main window (or, with --box,
// a message box); with --press, clicks the button CAPTION of the main window and waits for
// the window that opens. Then writes "left top width height" of what the program shows (of
// the opened window alone, with --press) to RECT_FILE, waits (bounded) until RECT_FILE.done
// exists, ends the program and writes RECT_FILE.ended. On a failure RECT_FILE says "error: "
// and why. A GUI program, so that Wine opens no console.
#include "tests/driver/driver.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

using namespace driver;

namespace {

bool shown(HWND w) {
    return IsWindowVisible(w) && GetWindow(w, GW_OWNER) == nullptr && className(w) != L"IME";
}

// Paints every window of the process now, so that the picture is complete.
void paintAll(const Process& process) {
    for (HWND w : process.windows())
        if (IsWindowVisible(w)) {
            RedrawWindow(w, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
            roundTrip(w);
        }
}

RECT shownArea(const Process& process) {
    RECT all{};
    for (HWND w : process.windows()) {
        RECT r;
        if (IsWindowVisible(w) && GetWindowRect(w, &r) && r.right - r.left > 1)
            UnionRect(&all, &all, &r);
    }
    return all;
}

// Writes the answer whole: the script reads the file as soon as it exists.
bool answer(const std::wstring& rectFile, const std::string& line) {
    std::wstring partial = rectFile + L".part";
    FILE* out = _wfopen(partial.c_str(), L"wb");
    if (!out)
        return false;
    std::fprintf(out, "%s\n", line.c_str());
    std::fclose(out);
    return MoveFileExW(partial.c_str(), rectFile.c_str(), MOVEFILE_REPLACE_EXISTING);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 3)
        return 2;
    std::wstring rectFile = argv[1], program = argv[2];
    auto fail = [&](const char* why) {
        answer(rectFile, std::string("error: ") + why);
        return 1;
    };
    std::wstring mode = argc > 3 ? argv[3] : L"";
    std::wstring folder = program.substr(0, program.find_last_of(L"\\/"));
    HWND opened = nullptr; // the window the pressed button opened: the picture is of it alone

    // The pointer in a corner, away from every window: a hover would show a tooltip.
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
    Process process(program, folder);
    if (mode == L"--box") {
        if (!waitUntil([&] { return process.messageBox() != nullptr; }))
            return fail("no message box");
    } else {
        HWND main = process.waitForWindow(shown);
        if (!main || !process.waitForInputIdle())
            return fail("no main window");
        if (mode == L"--press") {
            if (argc < 5)
                return fail("--press needs a caption");
            HWND button = findChild(main, L"Button", argv[4]);
            if (!button)
                return fail("no such button");
            press(button);
            opened = process.waitForWindow([&](HWND w) {
                return w != main && IsWindowVisible(w) && className(w) != L"IME" &&
                       !text(w).empty();
            });
            if (!opened)
                return fail("the button opened no window");
        }
    }
    paintAll(process);

    RECT r{};
    if (opened)
        GetWindowRect(opened, &r);
    else
        r = shownArea(process);
    char line[64];
    std::snprintf(line, sizeof line, "%ld %ld %ld %ld", r.left, r.top, r.right - r.left,
                  r.bottom - r.top);
    if (!answer(rectFile, line))
        return 1;

    std::wstring done = rectFile + L".done";
    waitUntil([&] { return GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES; }, 60000);
    process.kill();
    answer(rectFile + L".ended", "ended");
    return 0;
}
