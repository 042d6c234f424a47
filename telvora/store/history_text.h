// The encoding of the history: UTF-8 on disk, whatever code page the process that wrote a line
// had; the caller's ANSI code page when a fetch hands it out. Lines that earlier versions wrote
// hold the bytes of the system's legacy ANSI code page, and are read as such.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace telvora {

// The stored history (lines separated by CR LF) in the caller's ANSI code page, each line read
// as UTF-8 when it is valid UTF-8 and in the legacy code page otherwise.
std::string historyForCaller(std::string_view stored);

// A line as the store keeps it: valid UTF-8 and no control characters. Each byte that does
// not begin a valid UTF-8 sequence becomes U+FFFD, each control character (NUL, CR, LF, tab...)
// a blank, so that nothing from outside (a gateway's answer, a caller's text) can make a line
// unreadable as UTF-8, split it, or end what a caller reads of a fetch.
std::string storableLine(std::string_view line);

// The system's own ANSI code page (1252 on a Western Windows), also in a process whose
// manifest makes its ANSI code page UTF-8: what the history's earlier versions wrote in.
UINT legacyAnsiCodePage();

} // namespace telvora
