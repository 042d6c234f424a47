// The gateway library's six entry points as a table, and looking them up by name.
#pragma once

#include "api/telvora.h"
#include "win/procedure.h"

namespace client {

// One left null is not bound.
struct EntryPoints {
    telvora::GETHistory_fn getHistory = nullptr;
    telvora::GETHistoryLength_fn getHistoryLength = nullptr;
    telvora::GETSendStat_fn getSendStat = nullptr;
    telvora::Send_fn send = nullptr;
    telvora::SetProxy_fn setProxy = nullptr;
    telvora::About_fn about = nullptr;
};

// All six, in a fixed order: TELVORA_Send, TELVORA_GETSendStat, TELVORA_SetProxy,
// TELVORA_GETHistory, TELVORA_About, TELVORA_GETHistoryLength.
inline EntryPoints lookUpEntryPoints(HMODULE library) {
    EntryPoints found;
    found.send = win::procedure<telvora::Send_fn>(library, "TELVORA_Send");
    found.getSendStat = win::procedure<telvora::GETSendStat_fn>(library, "TELVORA_GETSendStat");
    found.setProxy = win::procedure<telvora::SetProxy_fn>(library, "TELVORA_SetProxy");
    found.getHistory = win::procedure<telvora::GETHistory_fn>(library, "TELVORA_GETHistory");
    found.about = win::procedure<telvora::About_fn>(library, "TELVORA_About");
    found.getHistoryLength =
        win::procedure<telvora::GETHistoryLength_fn>(library, "TELVORA_GETHistoryLength");
    return found;
}

} // namespace client
