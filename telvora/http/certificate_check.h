// The check of a gateway's certificate, made after the TLS handshake and before any byte of
// the request (which holds the PIN) is sent.
#pragma once

#include "win/unique_handle.h"

#include <windows.h>
#include <wincrypt.h>

#include <string>
#include <vector>

namespace telvora {

// Ownership of a certificate and of a certificate chain, as win/unique_handle.h owns handles.
namespace release {
inline void certificate(PCCERT_CONTEXT c) {
    CertFreeCertificateContext(c);
}
inline void chain(PCCERT_CHAIN_CONTEXT c) {
    CertFreeCertificateChain(c);
}
} // namespace release
using Certificate = win::Unique<PCCERT_CONTEXT, release::certificate>;
using CertificateChain = win::Unique<PCCERT_CHAIN_CONTEXT, release::chain>;

// Empty when the server's certificate is good for host; otherwise what is wrong with it, as
// the about display says it. With CAs (their DER bytes), the chain must end in one of those
// very certificates; without any, in one of the system's trusted roots.
std::wstring certificateProblem(PCCERT_CONTEXT server, const std::wstring& host,
                                const std::vector<std::string>& cas);

} // namespace telvora
