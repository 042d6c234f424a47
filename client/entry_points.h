// The gateway library's six entry points as a table, and looking them up by name.
#pragma once

#include "client/telvora.h"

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

// The address of one exported name of a loaded library, as its entry point's type; null when
// the library lacks it.
template <typename Fn> Fn lookUp(HMODULE library, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// All six, in a fixed order: TELVORA_Send, TELVORA_GETSendStat, TELVORA_SetProxy,
// TELVORA_GETHistory, TELVORA_About, TELVORA_GETHistoryLength.
inline EntryPoints lookUpEntryPoints(HMODULE library) {
    EntryPoints found;
    found.send = lookUp<telvora::Send_fn>(library, "TELVORA_Send");
    found.getSendStat = lookUp<telvora::GETSendStat_fn>(library, "TELVORA_GETSendStat");
    found.setProxy = lookUp<telvora::SetProxy_fn>(library, "TELVORA_SetProxy");
    found.getHistory = lookUp<telvora::GETHistory_fn>(library, "TELVORA_GETHistory");
    found.about = lookUp<telvora::About_fn>(library, "TELVORA_About");
    found.getHistoryLength =
        lookUp<telvora::GETHistoryLength_fn>(library, "TELVORA_GETHistoryLength");
    return found;
}

} // namespace client
