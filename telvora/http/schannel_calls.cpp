// Wine's Schannel keeps the handles of its credentials and TLS contexts in one table with no
// lock: two threads that open or close TLS connections at the same moment can corrupt it
// (AcquireCredentialsHandle then fails with SEC_E_INTERNAL_ERROR, seen with a send's lanes
// side by side, a fresh connection each). So every call that libcurl makes into Schannel
// takes one lock of the process first. The calls are short: the network waits happen in
// libcurl, between them. Windows' Schannel needs no such lock and loses nothing by it.
//
// libcurl calls Schannel through the function table it got from InitSecurityInterfaceA at
// curl_global_init (s_pSecFn, in the libcurl built by scripts/build-curl.sh); the table is
// replaced by a copy whose entries take the lock and call the system's.
//
// The lock is a mutex named after the process, so that copies of this library loaded into one
// process (the tests load several) take their turns together.
#include "telvora/http/schannel_calls.h"

#include <schannel.h>

#include <string>
#include <type_traits>

extern "C" PSecurityFunctionTableA s_pSecFn; // libcurl's

namespace telvora {
namespace {

SecurityFunctionTableA systemCalls;
SecurityFunctionTableA callsInTurn;
HANDLE turn = nullptr;

class InTurn {
  public:
    InTurn() : held_(turn && WaitForSingleObject(turn, INFINITE) != WAIT_FAILED) {}
    ~InTurn() {
        if (held_)
            ReleaseMutex(turn);
    }
    InTurn(const InTurn&) = delete;
    InTurn& operator=(const InTurn&) = delete;

  private:
    bool held_;
};

template <typename Function> struct Call;
template <typename Result, typename... Arguments> struct Call<Result(SEC_ENTRY*)(Arguments...)> {
    template <auto entry> static Result SEC_ENTRY inTurn(Arguments... arguments) {
        InTurn hold;
        return (systemCalls.*entry)(arguments...);
    }
};

template <auto entry> void takeInTurn() {
    using Function = std::remove_reference_t<decltype(callsInTurn.*entry)>;
    if (systemCalls.*entry)
        callsInTurn.*entry = &Call<Function>::template inTurn<entry>;
}

} // namespace

void takeSchannelCallsInTurn() {
    if (!s_pSecFn)
        return;
    std::wstring name = L"Local\\TELVORA-Schannel-" + std::to_wstring(GetCurrentProcessId());
    turn = CreateMutexW(nullptr, FALSE, name.c_str());
    if (!turn)
        return; // libcurl calls the system directly, as it would by itself
    systemCalls = *s_pSecFn;
    callsInTurn = systemCalls;
    // Every entry that libcurl's Schannel code uses.
    takeInTurn<&SecurityFunctionTableA::AcquireCredentialsHandleA>();
    takeInTurn<&SecurityFunctionTableA::FreeCredentialsHandle>();
    takeInTurn<&SecurityFunctionTableA::QueryCredentialsAttributesA>();
    takeInTurn<&SecurityFunctionTableA::InitializeSecurityContextA>();
    takeInTurn<&SecurityFunctionTableA::DeleteSecurityContext>();
    takeInTurn<&SecurityFunctionTableA::QueryContextAttributesA>();
    takeInTurn<&SecurityFunctionTableA::ApplyControlToken>();
    takeInTurn<&SecurityFunctionTableA::EncryptMessage>();
    takeInTurn<&SecurityFunctionTableA::DecryptMessage>();
    takeInTurn<&SecurityFunctionTableA::FreeContextBuffer>();
    s_pSecFn = &callsInTurn;
}

PCCERT_CONTEXT serverCertificateOf(CtxtHandle* context) {
    PCCERT_CONTEXT certificate = nullptr;
    InTurn hold;
    if (QueryContextAttributesW(context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate) != SEC_E_OK)
        return nullptr;
    return certificate;
}

} // namespace telvora
