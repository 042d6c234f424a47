#include "win/dll_search.h"
#include "win/procedure.h"

#include <windows.h>

namespace win {

void loadDllsOnlyFromProgramAndSystemFolders() {
    // Looked up, not imported: Windows 7 has SetDefaultDllDirectories only with update
    // KB2533623, and a program importing it would not start without.
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    auto setDefaultDllDirectories = procedure<SetDefaultDllDirectoriesFn>(
        GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
    if (setDefaultDllDirectories && setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS))
        return;
    // Without it, the classic search order; at least the current folder is left out of it.
    SetDllDirectoryW(L"");
}

} // namespace win
