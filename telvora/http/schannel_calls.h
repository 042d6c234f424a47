// libcurl's calls into the system's TLS (Schannel), one at a time in the process.
#pragma once

#define SECURITY_WIN32
#include <windows.h>
#include <wincrypt.h>
#include <security.h>

namespace telvora {

// Routes every Schannel call that libcurl makes through one lock of the process. Called once,
// right after curl_global_init.
void takeSchannelCallsInTurn();

// The server's certificate of a TLS connection of libcurl's (its Schannel context), in turn
// with libcurl's calls; null when there is none. The caller frees it.
PCCERT_CONTEXT serverCertificateOf(CtxtHandle* context);

} // namespace telvora
