// Load and unload. FreeLibrary (reserved == null) can only unload the library when no
// transaction runs, since a running worker holds a reference of its own (transaction.cpp):
// everything is released then. At process exit (reserved != null) the system has already
// stopped every other thread, possibly in the middle of its work: nothing is touched, the
// system takes the memory and handles back.
//
// One thing is done either way: history lines of accepted messages that could not be written
// yet get their last chance. At process exit only when no transaction was running, since a
// stopped worker may have been in the middle of the store or of the backlog itself.
#include "telvora/about.h"
#include "telvora/library.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        return telvora::Library::create();
    case DLL_PROCESS_DETACH: {
        if (!telvora::Library::exists()) // its creation failed
            return TRUE;
        int32_t status = telvora::Library::instance().status();
        bool running = status == telvora::Connecting || status == telvora::LoggingIn ||
                       status == telvora::Working;
        try {
            if (!running)
                telvora::Library::instance().backlog().flush();
        } catch (...) {
        }
        if (!reserved) {
            telvora::unregisterAboutClass();
            telvora::Library::destroy();
        }
        break;
    }
    }
    return TRUE;
}
