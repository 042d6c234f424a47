// The check of a gateway's certificate, made after the TLS handshake and before any byte of
// the request (which holds the PIN) is sent.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <string>
#include <vector>

namespace telvora {

// Empty when the server's certificate is good for host (an international name in its ASCII
// form; writtenHost as the address writes it, for the problem to name); otherwise what is wrong
// with it, as the about display says it. With CAs (their DER bytes), the chain must end in one
// of those very certificates; without any, in one of the system's trusted roots.
std::wstring certificateProblem(PCCERT_CONTEXT server, const std::wstring& host,
                                const std::wstring& writtenHost,
                                const std::vector<std::string>& cas);

} // namespace telvora
