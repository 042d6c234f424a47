// Keeps Wine's desktop process alive for a whole test run with one hidden window, so that
// each test program does not wait for the desktop to start again.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    CreateWindowW(L"STATIC", L"wine keepalive", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}
