#include "client/binding.h"

namespace client {

// The system loader resolved these by ordinal before any of our code ran.
void bind() {}

LibraryCalls& libraryCalls() {
    static LibraryCalls linked{EntryPoints{
        .getHistory = TELVORA_GETHistory,
        .getHistoryLength = TELVORA_GETHistoryLength,
        .getSendStat = TELVORA_GETSendStat,
        .send = TELVORA_Send,
        .setProxy = TELVORA_SetProxy,
        .about = TELVORA_About,
    }};
    return linked;
}

} // namespace client
