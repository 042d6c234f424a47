/*
 * Turns a failed system call into an exception.
 */
#include "ui/window_error.h"

#include "win/system_message.h"
#include "win/text.h"

#include <stdexcept>
#include <string>

namespace ui {

void throwLastError(std::wstring_view what) {
    // Read first: building the message makes calls that can overwrite it.
    DWORD error = GetLastError();
    throw std::runtime_error(
        win::ansiFromUtf16(std::wstring(what) + L": " + win::systemMessage(error)));
}

} // namespace ui
