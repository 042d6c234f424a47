// The folder the history lives in: looked up by HistoryStore::defaultFolder, made when the first
// line needs it.
#pragma once

#include <windows.h>
#include <string>

namespace telvora {

// Makes a folder and the folders it is in that are missing; ERROR_SUCCESS, or why not. Safe
// under the loader lock (kernel32 alone).
DWORD makeFolders(const std::wstring& path);

} // namespace telvora
