/*
 * Finds a module in the process, or loads it from the system folder.
 */
#include "win/procedure.h"

#include <string>

namespace win {

HMODULE systemLibrary(const wchar_t* name) {
    if (HMODULE loaded = GetModuleHandleW(name))
        return loaded;
    wchar_t folder[MAX_PATH];
    UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    // For too small a buffer, n is the size needed.
    if (n == 0 || n >= MAX_PATH)
        return nullptr;
    return LoadLibraryW((std::wstring(folder, n) + L"\\" + name).c_str());
}

} // namespace win
