// The chain is built with the certificates that the server sent (its own store) and, when
// TELVORA.ini names CAs, those CAs in a store of their own. The system's chain engine then
// reports the CA as an untrusted root (it is in no root store of the system); that one error
// is ours to forgive, and only when the chain's root really is one of the configured CAs: the
// same encoded certificate, byte for byte. Issuer and serial number are not enough, since
// both are public and anyone can put them in a certificate of their own. An engine restricted
// to the CAs alone would say it more directly, but Wine's ignores such a restriction, so the
// root is compared here instead, which works the same everywhere. Every other error of the
// chain stands, a signature that does not verify above all. The host name is checked by the
// system's SSL policy.
#include "telvora/http/certificate_check.h"
#include "win/unique_handle.h"

#include <cstring>

namespace telvora {
namespace {

// SECURITY_FLAG_IGNORE_UNKNOWN_CA of the system's HTTP headers: the SSL policy then checks
// the name and the rest, leaving the root to the comparison above it.
constexpr DWORD ignoreUnknownCa = 0x00000100;

std::wstring timeProblem(PCCERT_CONTEXT server) {
    LONG when = CertVerifyTimeValidity(nullptr, server->pCertInfo);
    if (when > 0)
        return L"the gateway's certificate has expired";
    if (when < 0)
        return L"the gateway's certificate is not valid yet";
    return L"a certificate of the gateway's chain is out of its validity period";
}

std::wstring untrusted(bool ownCa) {
    return ownCa ? L"the gateway's certificate is not signed by the CA that TELVORA.ini names"
                 : L"the gateway's certificate is not signed by a trusted authority";
}

bool isOneOf(PCCERT_CONTEXT root, const std::vector<std::string>& cas) {
    for (const std::string& der : cas)
        if (root->cbCertEncoded == der.size() &&
            std::memcmp(root->pbCertEncoded, der.data(), der.size()) == 0)
            return true;
    return false;
}

std::wstring hex(DWORD value) {
    wchar_t text[16];
    wsprintfW(text, L"0x%08lX", static_cast<unsigned long>(value));
    return text;
}

} // namespace

std::wstring certificateProblem(PCCERT_CONTEXT server, const std::wstring& host,
                                const std::vector<std::string>& cas) {
    if (!server)
        return L"the gateway showed no certificate";
    const bool ownCa = !cas.empty();

    win::CertificateStore extra(CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr));
    if (!extra || !CertAddStoreToCollection(extra.get(), server->hCertStore, 0, 0))
        return L"the gateway's certificate cannot be checked";
    win::CertificateStore caStore;
    if (ownCa) {
        caStore.reset(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
        if (!caStore)
            return L"the CA that TELVORA.ini names cannot be used";
        for (const std::string& der : cas)
            if (!CertAddEncodedCertificateToStore(
                    caStore.get(), X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                    static_cast<DWORD>(der.size()), CERT_STORE_ADD_ALWAYS, nullptr))
                return L"the CA that TELVORA.ini names cannot be used";
        CertAddStoreToCollection(extra.get(), caStore.get(), 0, 0);
    }

    LPSTR serverAuth[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = serverAuth;
    PCCERT_CHAIN_CONTEXT built = nullptr;
    if (!CertGetCertificateChain(nullptr, server, nullptr, extra.get(), &para, 0, nullptr, &built))
        return L"the gateway's certificate cannot be checked";
    win::CertificateChain chain(built);
    if (chain.get()->cChain == 0 || chain.get()->rgpChain[0]->cElement == 0)
        return untrusted(ownCa);

    DWORD errors = chain.get()->TrustStatus.dwErrorStatus;
    const CERT_SIMPLE_CHAIN* simple = chain.get()->rgpChain[0];
    PCCERT_CONTEXT root = simple->rgpElement[simple->cElement - 1]->pCertContext;
    if (errors & CERT_TRUST_IS_NOT_SIGNATURE_VALID)
        return L"a signature in the gateway's certificate chain is not valid";
    if (ownCa) {
        if (!isOneOf(root, cas))
            return untrusted(true);
        errors &= ~static_cast<DWORD>(CERT_TRUST_IS_UNTRUSTED_ROOT);
    }
    if (errors & CERT_TRUST_IS_NOT_TIME_VALID)
        return timeProblem(server);
    if (errors & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN))
        return untrusted(ownCa);
    if (errors & CERT_TRUST_IS_NOT_VALID_FOR_USAGE)
        return L"the gateway's certificate is not meant for a server";
    if (errors & CERT_TRUST_IS_REVOKED)
        return L"the gateway's certificate has been revoked";
    if (errors != CERT_TRUST_NO_ERROR)
        return L"the gateway's certificate chain is not valid (" + hex(errors) + L")";

    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.fdwChecks = ownCa ? ignoreUnknownCa : 0;
    std::wstring name = host;
    ssl.pwszServerName = name.data();
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status))
        return L"the gateway's certificate cannot be checked";
    switch (static_cast<HRESULT>(status.dwError)) {
    case S_OK:
        return {};
    case CERT_E_CN_NO_MATCH:
        return L"the gateway's certificate is for another name than " + host;
    case CERT_E_EXPIRED:
        return timeProblem(server);
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_CHAINING:
        return untrusted(ownCa);
    default:
        return L"the gateway's certificate is refused (" + hex(status.dwError) + L")";
    }
}

} // namespace telvora
