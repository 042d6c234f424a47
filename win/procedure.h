// A function of a library, looked up by its exported name.
#pragma once

#include <windows.h>

namespace win {

// As the function's own pointer type; null when the module is null or lacks the name (an
// older Windows, a library without that entry point).
template <typename Fn> Fn procedure(HMODULE module, const char* name) {
    if (!module)
        return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A library of System32, the one already loaded or else loaded by its full path (never from
// anywhere else) and kept for the life of the process; null when it cannot be loaded.
HMODULE systemLibrary(const wchar_t* name);

// A function of a System32 library, loaded as systemLibrary does; null as procedure says.
template <typename Fn> Fn systemProcedure(const wchar_t* library, const char* name) {
    return procedure<Fn>(systemLibrary(library), name);
}

} // namespace win
