// Keeps Wine's desktop process alive for a whole test run with one hidden window, so that
// each test program does not wait for the desktop to start again.
//   wine_keepalive.exe [READY_FILE]
// READY_FILE is created once the window exists: by then Wine's desktop and its other
// background processes are up, so the first test does not start them (they would inherit the
// test's output and ctest would wait for them).
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    CreateWindowW(L"STATIC", L"wine keepalive", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (commandLine && *commandLine) {
        HANDLE ready = CreateFileW(commandLine, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        if (ready != INVALID_HANDLE_VALUE)
            CloseHandle(ready);
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}
