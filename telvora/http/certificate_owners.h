// Ownership of a certificate, its chain and a certificate store: freed once, when the owner
// goes. Only the certificate check and what reads certificates need these (and wincrypt), so
// they live here rather than in win/, which every window includes.
//   Certificate owned(CertCreateCertificateContext(...));   if (!owned) ...
#pragma once

#include "win/unique_handle.h"

#include <windows.h>
#include <wincrypt.h>

namespace telvora {

namespace close {
inline void certificateStore(HCERTSTORE s) {
    CertCloseStore(s, 0);
}
inline void certificate(PCCERT_CONTEXT c) {
    CertFreeCertificateContext(c);
}
inline void certificateChain(PCCERT_CHAIN_CONTEXT c) {
    CertFreeCertificateChain(c);
}
} // namespace close

using CertificateStore = win::Unique<HCERTSTORE, close::certificateStore>;
using Certificate = win::Unique<PCCERT_CONTEXT, close::certificate>;
using CertificateChain = win::Unique<PCCERT_CHAIN_CONTEXT, close::certificateChain>;

} // namespace telvora
