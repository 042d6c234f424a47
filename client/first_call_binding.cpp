#include "client/binding.h"

namespace client {

// Nothing is bound at start-up.
void bind() {}

Library& library() {
    static Library firstCall = Library::boundAtFirstCall(L"TELVORA.dll");
    return firstCall;
}

} // namespace client
