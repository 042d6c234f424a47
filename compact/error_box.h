// smsdesk-compact's policy for an error that escapes a handler: its description in the
// platform's words in a message box, then the process ends. Set it as
// ui::TApplication::onException. The program's own messages and questions use the same box.
#pragma once

#include <exception>
#include <string>

namespace compact {

// The exit code of a process ended by the error box.
inline constexpr unsigned kErrorBoxExitCode = 1;

// The text the box shows: the system's words for memory and system errors, the message of
// any other exception (made from ANSI text).
std::wstring describe(std::exception_ptr error);

[[noreturn]] void showErrorAndEnd(std::exception_ptr error);

// The same box for a message of the program's own, after which the program goes on.
void showError(const std::wstring& message);

// The same box for a question: true when the user answers Yes; No is the default button.
bool askYesNo(const std::wstring& question);

} // namespace compact
