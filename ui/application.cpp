#include "ui/application.h"

#include "ui/form.h"
#include "win/text.h"

#include <commctrl.h>

namespace ui {
TApplication& TApplication::instance() {
    static TApplication app;
    return app;
}

void TApplication::initialize() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    TForm::registerClass();
}

void TApplication::handleException(std::exception_ptr error) {
    if (onException)
        onException(error);
    else
        showException(error);
}

void TApplication::showException(std::exception_ptr error) {
    std::wstring message;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        message = win::utf16FromAnsi(e.what());
    } catch (...) {
        // Anything that is not one of ours is shown with an empty message.
    }
    showError(message);
}

void TApplication::showError(const std::wstring& message) {
    MessageBoxW(GetActiveWindow(), message.c_str(), title.c_str(), MB_ICONERROR | MB_OK);
}

bool TApplication::askYesNo(const std::wstring& question) {
    return MessageBoxW(GetActiveWindow(), question.c_str(), title.c_str(),
                       MB_ICONWARNING | MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

void TApplication::dispatch(MSG& msg) {
    // Tab, shift-Tab and the arrow keys move the focus inside any of our forms.
    HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    // IsDialogMessageW() dispatches what it handles itself, so such a message must not go on to
    // DispatchMessageW() as well.
    if (root && TForm::fromHandle(root) && IsDialogMessageW(root, &msg))
        return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

void TApplication::lastFormClosed() {
    // Outside run() no quit is posted: it would wait in the queue and end the next loop at once.
    if (running_)
        PostQuitMessage(0);
}

int TApplication::run() {
    running_ = true;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        dispatch(msg);
    running_ = false;
    return static_cast<int>(msg.wParam);
}

bool TApplication::pumpUntil(const std::function<bool()>& done,
                             std::chrono::milliseconds deadline) {
    using clock = std::chrono::steady_clock;
    // The default deadline means none; adding it to now() would overflow.
    auto end = deadline == std::chrono::milliseconds::max() ? clock::time_point::max()
                                                            : clock::now() + deadline;
    while (!done()) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return false;
            }
            dispatch(msg);
            continue;
        }
        auto now = clock::now();
        if (now >= end)
            return false;
        DWORD wait = INFINITE;
        // The cast drops fractions, so 1 is added: with 0.4 ms left the wait is 1 ms, where 0
        // would spin until the deadline.
        if (end != clock::time_point::max())
            wait = static_cast<DWORD>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count() + 1);
        MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    return true;
}

} // namespace ui
