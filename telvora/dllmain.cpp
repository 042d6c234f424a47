// Load and unload. FreeLibrary (reserved == null) can only unload the library when no
// transaction runs, since a running worker holds a reference of its own (transaction.cpp):
// everything is released then. At process exit (reserved != null) the system has already
// stopped every other thread, possibly in the middle of its work: nothing is touched, the
// system takes the memory and handles back.
#include "telvora/about.h"
#include "telvora/library.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        return telvora::Library::create();
    case DLL_PROCESS_DETACH:
        if (!reserved) {
            telvora::unregisterAboutClass();
            telvora::Library::destroy();
        }
        break;
    }
    return TRUE;
}
