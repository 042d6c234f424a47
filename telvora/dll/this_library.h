// This loaded DLL: its module, and the library object that the six entry points hand over
// to, made as the DLL is loaded and deleted as it is unloaded (dllmain.cpp).
#pragma once

#include "telvora/library.h"

#include <windows.h>

namespace telvora::dll {

HINSTANCE module();
Library& library();

} // namespace telvora::dll
