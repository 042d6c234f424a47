// What every program's wWinMain does: DLLs (TELVORA.dll too) only from the program's and the
// system's folders, the application's title and error policy, the main window, the event loop.
#pragma once

#include "ui/form.h"

#include <exception>
#include <functional>
#include <memory>

namespace client {

struct Program {
    const wchar_t* title;
    // Every exception that escapes an event handler or the start goes here; none: the
    // framework's display, and the program goes on.
    std::function<void(std::exception_ptr)> onError;
    // Makes and shows the main window; returns it when the program owns it (nothing when the
    // window is a form instance that owns itself). It lives until the event loop has ended.
    std::function<std::unique_ptr<ui::TForm>()> openMainWindow;
};

// Runs the program until its main window has closed; returns the event loop's exit code, or
// 0 when the program could not start and its error policy let it go on.
int runProgram(const Program& program);

} // namespace client
