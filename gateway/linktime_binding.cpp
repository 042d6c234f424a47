#include "gateway/binding.h"

namespace gateway {

// The system loader resolved these by ordinal before any of our code ran.
void bind() {}

const EntryPoints& entryPoints() {
    static const EntryPoints linked{
        .getHistory = TELVORA_GETHistory,
        .getHistoryLength = TELVORA_GETHistoryLength,
        .getSendStat = TELVORA_GETSendStat,
        .send = TELVORA_Send,
        .setProxy = TELVORA_SetProxy,
        .about = TELVORA_About,
    };
    return linked;
}

} // namespace gateway
