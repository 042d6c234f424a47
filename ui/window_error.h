// A window that the system would not make (or a window class it would not register) is an
// error, never a form or control with a null handle that silently does nothing.
#pragma once

#include <windows.h>

#include <string_view>

namespace ui {

// Raises std::runtime_error: what failed, then the system's words for the thread's last error
// (as ANSI text, like every exception message of ours).
[[noreturn]] void throwLastError(std::wstring_view what);

} // namespace ui
