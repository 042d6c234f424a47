#include "telvora/gateways/quit_hook.h"

#include <atomic>

namespace telvora {
namespace {

struct Watcher {
    void (*onQuit)(void*);
    void* context;
};

// The hook's procedure has no context of its own: the one watcher of this module.
std::atomic<const Watcher*> watching{nullptr};
Watcher watcher;

LRESULT CALLBACK onMessage(int code, WPARAM removal, LPARAM message) {
    if (code == HC_ACTION && removal == PM_REMOVE &&
        reinterpret_cast<const MSG*>(message)->message == WM_QUIT)
        if (const Watcher* w = watching.load())
            w->onQuit(w->context);
    return CallNextHookEx(nullptr, code, removal, message);
}

HMODULE moduleOfThisCode() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&onMessage), &module);
    return module;
}

} // namespace

QuitHook::QuitHook(DWORD thread, void (*onQuit)(void*), void* context) {
    if (thread == 0)
        return;
    const Watcher* none = nullptr;
    if (!watching.compare_exchange_strong(none, &watcher))
        return;
    // No hook is in place while the slot was free: nothing reads the watcher yet.
    watcher = {onQuit, context};
    hook_ = SetWindowsHookExW(WH_GETMESSAGE, onMessage, moduleOfThisCode(), thread);
    if (!hook_)
        watching = nullptr;
}

QuitHook::~QuitHook() {
    if (!hook_)
        return;
    UnhookWindowsHookEx(hook_);
    watching = nullptr;
}

} // namespace telvora
