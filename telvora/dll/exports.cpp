// The entry points (ordinals in api/entry_point_list.h). They only hand over to the parts of
// the library; no exception leaves them, since the caller's code cannot catch ours.
#include "api/telvora.h"
#include "telvora/about/about.h"
#include "telvora/dll/this_library.h"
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
void WINAPI TELVORA_GETHistory(char* buffer) {
    telvora::dll::libraryState().copyHistory(buffer);
}

int32_t WINAPI TELVORA_GETHistoryLength() {
    try {
        return telvora::dll::libraryState().historyLength();
    } catch (...) {
        return 0;
    }
}

// Called on every poll tick: one atomic read, no lock.
int32_t WINAPI TELVORA_GETSendStat() {
    return telvora::dll::libraryState().status();
}

void WINAPI TELVORA_Send(const char* ownNumber, const char* pin, const char* destination,
                         const char* message, api::RequestKind requestKind, HWND progressBar) {
    try {
        auto request = std::make_unique<telvora::Request>();
        request->ownNumber = text(ownNumber);
        request->pin = text(pin);
        request->destination = text(destination);
        request->text = text(message);
        request->kind = requestKind;
        request->progressBar = progressBar;
        telvora::startTransaction(telvora::dll::libraryState(), std::move(request),
                                  telvora::dll::module());
    } catch (...) {
        // Out of memory before the transaction began: nothing changes.
    }
}

void WINAPI TELVORA_SetProxy(const char* server, const char* user, const char* password) {
    try {
        telvora::dll::libraryState().setProxy(text(server), text(user), text(password));
    } catch (...) {
        // The previous settings stay.
    }
}

void WINAPI TELVORA_About() {
    try {
        telvora::showAbout(telvora::dll::module(), telvora::dll::libraryState());
    } catch (...) {
    }
}

} // extern "C"
