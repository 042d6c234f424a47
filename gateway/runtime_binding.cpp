#include "gateway/binding.h"

namespace gateway {
namespace {
HMODULE library = nullptr; // never unloaded: it stays until the process ends
EntryPoints bound;

template <typename Fn> void lookUp(Fn& slot, const char* name) {
    slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}
} // namespace

void bind() {
    // Load by plain file name, but never from the current directory: a TELVORA.dll planted
    // beside a document the user opened from must not run in our process.
    SetDllDirectoryW(L"");
    library = LoadLibraryA("TELVORA.dll");
    if (!library) {
        MessageBoxA(nullptr, "Can't load TELVORA library", "Error", MB_ICONERROR | MB_OK);
        return;
    }
    lookUp(bound.send, "TELVORA_Send");
    lookUp(bound.getSendStat, "TELVORA_GETSendStat");
    lookUp(bound.setProxy, "TELVORA_SetProxy");
    lookUp(bound.getHistory, "TELVORA_GETHistory");
    lookUp(bound.about, "TELVORA_About");
    lookUp(bound.getHistoryLength, "TELVORA_GETHistoryLength");
}

const EntryPoints& entryPoints() {
    return bound;
}

} // namespace gateway
