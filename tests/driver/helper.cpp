// A tiny program for the driver's own tests.
//   driver_helper window  a window "driver helper <DRIVER_HELPER_NAME>" with an edit that
//                         shows the working folder and a button "Quit with 7"; closing the
//                         window ends with 0, the button with 7
//   driver_helper box ICON  a message box (OK, Cancel) with the icon error, warning,
//                           information, question or none; ends with the button's id
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>

namespace {

constexpr int quitButton = 101;

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == quitButton)
            PostQuitMessage(7);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int showWindow(HINSTANCE instance) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"DriverHelper";
    RegisterClassW(&wc);

    wchar_t name[256] = L"";
    GetEnvironmentVariableW(L"DRIVER_HELPER_NAME", name, 256);
    std::wstring caption = std::wstring(L"driver helper ") + name;
    HWND window = CreateWindowW(L"DriverHelper", caption.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 300,
                                120, nullptr, nullptr, instance, nullptr);
    wchar_t folder[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, folder);
    CreateWindowW(L"EDIT", folder, WS_CHILD | WS_VISIBLE | WS_BORDER, 8, 8, 270, 21, window,
                  nullptr, instance, nullptr);
    CreateWindowW(L"BUTTON", L"Quit with 7", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 8, 40, 100, 25,
                  window, reinterpret_cast<HMENU>(quitButton), instance, nullptr);
    ShowWindow(window, SW_SHOW);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

int showBox(const wchar_t* icon) {
    UINT style = 0;
    if (!std::wcscmp(icon, L"error"))
        style = MB_ICONERROR;
    else if (!std::wcscmp(icon, L"warning"))
        style = MB_ICONWARNING;
    else if (!std::wcscmp(icon, L"information"))
        style = MB_ICONINFORMATION;
    else if (!std::wcscmp(icon, L"question"))
        style = MB_ICONQUESTION;
    return MessageBoxW(nullptr, L"Something to say", L"Helper box", MB_OKCANCEL | style);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc >= 3 && !std::wcscmp(argv[1], L"box"))
        return showBox(argv[2]);
    return showWindow(instance);
}
