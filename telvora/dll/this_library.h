// This loaded DLL: its module, and the library object that the entry points hand over
// to, made as the DLL is loaded and deleted as it is unloaded (dllmain.cpp).
#pragma once

#include "telvora/library_state.h"

#include <windows.h>

namespace telvora::dll {

HINSTANCE module();
LibraryState& libraryState();

} // namespace telvora::dll
