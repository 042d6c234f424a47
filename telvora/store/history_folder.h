// The folder the history lives in: looked up by HistoryStore::defaultFolder, made when the first
// line needs it.
#pragma once

#include "win/unique_handle.h"

#include <windows.h>
#include <string>

namespace telvora {

// Makes a folder and the folders it is in that are missing; ERROR_SUCCESS, or why not. Safe
// under the loader lock (kernel32 alone).
DWORD makeFolders(const std::wstring& path);

// Opens a history file of the store in folder for writing, made when missing (and the folder
// with it); empty, and error gets why, when it cannot be.
win::Handle openForWriting(const std::wstring& path, const std::wstring& folder, DWORD& error);

} // namespace telvora
