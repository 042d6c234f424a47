// Load and unload. FreeLibrary (reserved == null) can only unload the library when no
// transaction runs, since a running worker holds a reference of its own (transaction.cpp):
// everything is released then. At process exit (reserved != null) the system has already
// stopped every other thread, possibly in the middle of its work: nothing is touched, the
// system takes the memory and handles back.
//
// One thing is done either way: history lines of accepted messages that could not be written
// yet get their last chance. At process exit only when no transaction was running, since a
// stopped worker may have been in the middle of the store or of the backlog itself.
#include "telvora/dll/this_library.h"

#include <new>
#include <string>

namespace telvora::dll {
namespace {

HINSTANCE self = nullptr;
LibraryState* loaded = nullptr;

// The DLL's folder, ending in a backslash; empty when it is unknown (TELVORA.ini is then not
// read, and every transaction fails saying so).
std::wstring folderOf(HINSTANCE module) {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return {};
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

} // namespace

HINSTANCE module() {
    return self;
}

LibraryState& libraryState() {
    return *loaded;
}

} // namespace telvora::dll

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    using namespace telvora::dll;
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        self = instance;
        try {
            loaded = new telvora::LibraryState(folderOf(instance));
        } catch (...) {
            return FALSE;
        }
        return TRUE;
    case DLL_PROCESS_DETACH:
        if (!loaded) // its creation failed
            return TRUE;
        try {
            if (!loaded->running())
                loaded->backlog().flush();
        } catch (...) {
        }
        if (!reserved) {
            delete loaded;
            loaded = nullptr;
        }
        break;
    }
    return TRUE;
}
