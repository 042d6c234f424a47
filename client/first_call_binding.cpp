#include "client/binding.h"

namespace client {

// Nothing is bound at start-up.
void bind() {}

LibraryCalls& libraryCalls() {
    static LibraryCalls firstCall = LibraryCalls::boundAtFirstCall(L"TELVORA.dll");
    return firstCall;
}

} // namespace client
