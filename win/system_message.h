// The system's own words for a Win32 error code.
#pragma once

#include <windows.h>

#include <string>

namespace win {

// FormatMessage's text for the code, without the line break at its end; the file that an
// insert %1 would name reads "this file".
std::wstring systemMessage(DWORD code);

} // namespace win
