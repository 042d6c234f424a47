// How the sender reaches the gateway library: one set of entry points, bound either at run
// time (smsdesk) or at link time (smsdesk-linked). Which one is decided by what is linked.
#pragma once

#include "gateway/telvora.h"

namespace gateway {

// The six entry points; one left null was not bound and is never called.
struct EntryPoints {
    telvora::GETHistory_fn getHistory = nullptr;
    telvora::GETHistoryLength_fn getHistoryLength = nullptr;
    telvora::GETSendStat_fn getSendStat = nullptr;
    telvora::Send_fn send = nullptr;
    telvora::SetProxy_fn setProxy = nullptr;
    telvora::About_fn about = nullptr;
};

// Binds the library once. Run-time binding reports a library that cannot be loaded in a
// message box and goes on unbound; link-time binding has nothing left to do.
void bind();

const EntryPoints& entryPoints();

} // namespace gateway
