// Sees a thread's message loop take its WM_QUIT: the program is ending (its main window closed),
// and ExitProcess will stop every other thread before DllMain runs. A hook of that one thread
// (WH_GETMESSAGE), called on it, before its loop ends: the caller's code waits while it runs.
// One hook at a time in a module; removed when its owner goes, before the library can unload.
#pragma once

#include <windows.h>

namespace telvora {

class QuitHook {
  public:
    // onQuit(context) runs on thread when its loop takes WM_QUIT. Nothing is hooked when thread
    // is 0, when another QuitHook of this module is in place, or when the system refuses.
    QuitHook(DWORD thread, void (*onQuit)(void* context), void* context);
    ~QuitHook();
    QuitHook(const QuitHook&) = delete;
    QuitHook& operator=(const QuitHook&) = delete;

    bool hooked() const { return hook_ != nullptr; }

  private:
    HHOOK hook_ = nullptr;
};

} // namespace telvora
