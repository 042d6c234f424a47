// What the walk-throughs of Send and Get History (history_question.h, locked_commands.h) need
// of a program's main window: each program's fixture names its controls and texts once.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace uitest {

struct CommandsForm {
    HWND message, send, getHistory;
    std::function<bool()> commandsOn; // Send and Get History enabled
    std::function<bool()> pollsOff;   // neither poll running
    std::function<std::wstring()> status;
    std::function<bool()> noErrors; // nothing reached the program's error display
    std::wstring sentText;          // the status line after a send
};

} // namespace uitest
