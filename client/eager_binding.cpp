#include "client/binding.h"

namespace client {

LibraryCalls& libraryCalls() {
    static LibraryCalls bound{EntryPoints{}};
    return bound;
}

void bind() {
    // By plain file name: the program's start-up allows only its own folder and System32.
    HMODULE module = LoadLibraryA("TELVORA.dll"); // never unloaded
    if (!module) {
        MessageBoxA(nullptr, "Can't load TELVORA library", "Error", MB_ICONERROR | MB_OK);
        return;
    }
    libraryCalls() = LibraryCalls(lookUpEntryPoints(module));
}

} // namespace client
