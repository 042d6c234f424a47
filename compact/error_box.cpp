#include "compact/error_box.h"

#include "ui/application.h"
#include "ui/form.h"
#include "win/system_message.h"
#include "win/text.h"

#include <windows.h>

#include <new>
#include <system_error>

namespace compact {
namespace {
// While the box is up its own message loop runs: timers of our forms would go on calling
// handlers (and the library) behind it. Their ticks are dropped instead.
LRESULT CALLBACK dropFormTimers(int code, WPARAM wParam, LPARAM lParam) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == WM_TIMER && msg->hwnd &&
        ui::TForm::fromHandle(msg->hwnd))
        msg->message = WM_NULL;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
} // namespace

std::wstring describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return win::systemMessage(ERROR_NOT_ENOUGH_MEMORY);
    } catch (const std::system_error& e) {
        if (e.code().category() == std::system_category())
            return win::systemMessage(static_cast<DWORD>(e.code().value()));
        return win::utf16FromAnsi(e.what());
    } catch (const std::exception& e) {
        return win::utf16FromAnsi(e.what());
    } catch (...) {
        return win::systemMessage(ERROR_INTERNAL_ERROR);
    }
}

void showErrorAndEnd(std::exception_ptr error) {
    static bool ending = false;
    if (ending) // an error while the box is up: the process is ending anyway
        ExitProcess(kErrorBoxExitCode);
    ending = true;
    SetWindowsHookExW(WH_GETMESSAGE, dropFormTimers, nullptr, GetCurrentThreadId());
    showError(describe(error));
    ExitProcess(kErrorBoxExitCode);
}

void showError(const std::wstring& message) {
    // Task-modal without an owner: every window of the program is disabled behind the box.
    MessageBoxW(nullptr, message.c_str(), ui::TApplication::instance().title.c_str(),
                MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

bool askYesNo(const std::wstring& question) {
    return MessageBoxW(nullptr, question.c_str(), ui::TApplication::instance().title.c_str(),
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2 | MB_TASKMODAL) == IDYES;
}

} // namespace compact
