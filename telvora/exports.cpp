// The six entry points (ordinals in client/telvora.def). They only hand over to the parts of
// the library; no exception leaves them, since the caller's code cannot catch ours.
#include "client/telvora.h"
#include "telvora/about.h"
#include "telvora/library.h"
#include "telvora/transaction.h"

#include <new>

namespace {
// The caller passes empty strings, never null pointers; a null is taken as empty anyway.
const char* text(const char* s) {
    return s ? s : "";
}
} // namespace

extern "C" {

// Writes the history whose length TELVORA_GETHistoryLength reported last (just a NUL when it
// was never asked): never more than that length + 1 bytes.
// (The try also keeps the compiler from ending this function in a jump to the copy: each entry
// point returns with its own "ret", as a check of the i686 build expects.)
void WINAPI TELVORA_GETHistory(char* buffer) {
    try {
        telvora::Library::instance().copyHistory(buffer);
    } catch (...) {
    }
}

int32_t WINAPI TELVORA_GETHistoryLength() {
    try {
        return telvora::Library::instance().historyLength();
    } catch (...) {
        return 0;
    }
}

// Called on every poll tick: one atomic read, no lock.
int32_t WINAPI TELVORA_GETSendStat() {
    return telvora::Library::instance().status();
}

void WINAPI TELVORA_Send(const char* ownNumber, const char* pin, const char* destination,
                         const char* message, int32_t requestKind, HWND progressBar) {
    auto* request = new (std::nothrow) telvora::Request();
    if (!request)
        return;
    try {
        request->ownNumber = text(ownNumber);
        request->pin = text(pin);
        request->destination = text(destination);
        request->text = text(message);
    } catch (...) {
        delete request;
        return;
    }
    request->kind = requestKind;
    request->progressBar = progressBar;
    telvora::startTransaction(request);
}

void WINAPI TELVORA_SetProxy(const char* server, const char* user, const char* password) {
    try {
        telvora::Library::instance().setProxy(text(server), text(user), text(password));
    } catch (...) {
        // The previous settings stay.
    }
}

void WINAPI TELVORA_About() {
    try {
        telvora::showAbout();
    } catch (...) {
    }
}

} // extern "C"
