#include "client/binding.h"

namespace client {

Library& library() {
    static Library bound{EntryPoints{}};
    return bound;
}

void bind() {
    // Load by plain file name, but never from the current directory: a TELVORA.dll planted
    // beside a document the user opened from must not run in our process.
    SetDllDirectoryW(L"");
    HMODULE module = LoadLibraryA("TELVORA.dll"); // never unloaded
    if (!module) {
        MessageBoxA(nullptr, "Can't load TELVORA library", "Error", MB_ICONERROR | MB_OK);
        return;
    }
    library() = Library(lookUpEntryPoints(module));
}

} // namespace client
