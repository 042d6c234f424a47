// The chain is built with the certificates that the server sent (its own store) and, when
// TELVORA.ini names CAs, those CAs in a store of their own. Trust then rests on the first
// certificate of the chain, going up from the server's own, that is one of the named ones: the
// same encoded certificate, byte for byte. Issuer and serial number are not enough, since both
// are public and anyone can put them in a certificate of their own. A named certificate may be
// a root, an intermediate or the server's certificate itself; every certificate below it must
// pass (each signature verified by the one above, dates, usage), and what lies above it does
// not count: the system's chain engine reports it an untrusted root or a partial chain (it is
// in no root store of the system), and that is ours to forgive. An engine restricted to the
// CAs alone would say it more directly, but Wine's ignores such a restriction, so the chain
// is looked at here instead, which works the same everywhere. Without named CAs, the chain
// must end in one of the system's trusted roots with no error at all.
//
// The system's SSL policy then checks the chain as a server's, but not the host name: under
// Wine it lets "*.0.0.1" match 127.0.0.1 and never matches an IP address entry. The name is
// checked here (host_name.h).
#include "telvora/http/certificate_check.h"
#include "telvora/http/certificate_owners.h"
#include "telvora/http/host_name.h"

#include <cstring>
#include <optional>

namespace telvora {
namespace {

// Flags of the system's HTTP headers for the SSL policy: the root is left to the comparison
// with the named CAs, the name to namesHost.
constexpr DWORD ignoreUnknownCa = 0x00000100;    // SECURITY_FLAG_IGNORE_UNKNOWN_CA
constexpr DWORD ignoreNameMismatch = 0x00001000; // SECURITY_FLAG_IGNORE_CERT_CN_INVALID

// A CA of the chain limits the names that it may vouch for, and the gateway's certificate
// names one outside them (or one of a kind that the limits cannot be checked against).
constexpr DWORD nameConstraintErrors =
    CERT_TRUST_INVALID_NAME_CONSTRAINTS | CERT_TRUST_HAS_NOT_SUPPORTED_NAME_CONSTRAINT |
    CERT_TRUST_HAS_NOT_DEFINED_NAME_CONSTRAINT | CERT_TRUST_HAS_NOT_PERMITTED_NAME_CONSTRAINT |
    CERT_TRUST_HAS_EXCLUDED_NAME_CONSTRAINT;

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

bool isOneOf(PCCERT_CONTEXT certificate, const std::vector<std::string>& cas) {
    for (const std::string& der : cas)
        if (certificate->cbCertEncoded == der.size() &&
            std::memcmp(certificate->pbCertEncoded, der.data(), der.size()) == 0)
            return true;
    return false;
}

std::wstring hex(DWORD value) {
    wchar_t text[16];
    wsprintfW(text, L"0x%08lX", static_cast<unsigned long>(value));
    return text;
}

// The errors of the chain from the server's certificate up to the trusted one (element
// `trusted` of the first simple chain). Above it nothing counts, not even the signature that
// its own issuer put on it. (The requested usage is judged on the whole chain only, and on
// the server's certificate.)
DWORD errorsUpTo(const CERT_CHAIN_CONTEXT& chain, DWORD trusted) {
    const CERT_SIMPLE_CHAIN& simple = *chain.rgpChain[0];
    if (trusted + 1 == simple.cElement)
        return chain.TrustStatus.dwErrorStatus;
    DWORD errors = 0;
    for (DWORD i = 0; i < trusted; ++i)
        errors |= simple.rgpElement[i]->TrustStatus.dwErrorStatus;
    return errors | (simple.rgpElement[trusted]->TrustStatus.dwErrorStatus &
                     ~static_cast<DWORD>(CERT_TRUST_IS_NOT_SIGNATURE_VALID));
}

// The names that the certificate is for; nothing when its alternative name cannot be read.
std::optional<CertificateNames> namesOf(PCCERT_CONTEXT certificate) {
    CertificateNames names;
    const CERT_INFO& info = *certificate->pCertInfo;
    if (PCERT_EXTENSION extension =
            CertFindExtension(szOID_SUBJECT_ALT_NAME2, info.cExtension, info.rgExtension)) {
        CERT_ALT_NAME_INFO* alternative = nullptr;
        DWORD size = 0;
        if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                                 extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr,
                                 &alternative, &size))
            return std::nullopt;
        for (DWORD i = 0; i < alternative->cAltEntry; ++i) {
            const CERT_ALT_NAME_ENTRY& entry = alternative->rgAltEntry[i];
            if (entry.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME)
                names.dns.emplace_back(entry.pwszDNSName);
            else if (entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS)
                names.addresses.emplace_back(reinterpret_cast<const char*>(entry.IPAddress.pbData),
                                             entry.IPAddress.cbData);
        }
        LocalFree(alternative);
    }
    void* commonName = const_cast<char*>(szOID_COMMON_NAME);
    DWORD length = CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, commonName, nullptr, 0);
    if (length > 1) {
        std::wstring subject(length, L'\0');
        CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, commonName, subject.data(), length);
        subject.resize(length - 1);
        if (subject.find(L'\0') == std::wstring::npos) // a name cut short by a NUL is none
            names.subject = subject;
    }
    return names;
}

// The certificates a chain may be built of besides the system's: those the server sent and,
// when TELVORA.ini names CAs, those CAs. The collection keeps the CAs' store open.
struct ChainStores {
    CertificateStore extra;
    CertificateStore cas;
};

std::optional<ChainStores> storesFor(PCCERT_CONTEXT server, const std::vector<std::string>& cas,
                                     std::wstring& problem) {
    ChainStores stores;
    stores.extra.reset(CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr));
    if (!stores.extra || !CertAddStoreToCollection(stores.extra.get(), server->hCertStore, 0, 0)) {
        problem = L"the gateway's certificate cannot be checked";
        return std::nullopt;
    }
    if (cas.empty())
        return stores;
    problem = L"the CA that TELVORA.ini names cannot be used";
    stores.cas.reset(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
    if (!stores.cas)
        return std::nullopt;
    for (const std::string& der : cas)
        if (!CertAddEncodedCertificateToStore(
                stores.cas.get(), X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                static_cast<DWORD>(der.size()), CERT_STORE_ADD_ALWAYS, nullptr))
            return std::nullopt;
    CertAddStoreToCollection(stores.extra.get(), stores.cas.get(), 0, 0);
    problem.clear();
    return stores;
}

// The chain from the server's certificate up, for a server's use; empty when none is built.
CertificateChain chainOf(PCCERT_CONTEXT server, HCERTSTORE extra) {
    LPSTR serverAuth[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = serverAuth;
    PCCERT_CHAIN_CONTEXT built = nullptr;
    if (!CertGetCertificateChain(nullptr, server, nullptr, extra, &para, 0, nullptr, &built))
        return {};
    return CertificateChain(built);
}

// The certificate that trust rests on: with CAs of its own, the first of them met going up
// from the server's certificate (nothing when none is); without, the chain's root, which the
// system must trust.
std::optional<DWORD> trustedElement(const CERT_SIMPLE_CHAIN& simple,
                                    const std::vector<std::string>& cas) {
    if (cas.empty())
        return simple.cElement - 1;
    for (DWORD i = 0; i < simple.cElement; ++i)
        if (isOneOf(simple.rgpElement[i]->pCertContext, cas))
            return i;
    return std::nullopt;
}

// The chain's errors below the trusted certificate, in words.
std::wstring chainProblem(PCCERT_CONTEXT server, DWORD errors, bool ownCa) {
    if (ownCa)
        errors &= ~static_cast<DWORD>(CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN);
    if (errors & CERT_TRUST_IS_NOT_TIME_VALID)
        return timeProblem(server);
    if (errors & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN))
        return untrusted(ownCa);
    if (errors & CERT_TRUST_IS_NOT_VALID_FOR_USAGE)
        return L"the gateway's certificate is not meant for a server";
    if (errors & CERT_TRUST_IS_REVOKED)
        return L"the gateway's certificate has been revoked";
    if (errors & nameConstraintErrors)
        return L"the CA's name constraints do not allow the gateway's name";
    if (errors != CERT_TRUST_NO_ERROR)
        return L"the gateway's certificate chain is not valid (" + hex(errors) + L")";
    return {};
}

// The system's SSL policy on the chain as a server's (the name apart): a fault that it finds
// above the trusted certificate does not count, since the policy looks at the whole chain
// that the server sent.
std::wstring sslPolicyProblem(PCCERT_CONTEXT server, PCCERT_CHAIN_CONTEXT chain, DWORD trusted,
                              bool ownCa) {
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.fdwChecks = ignoreNameMismatch | (ownCa ? ignoreUnknownCa : 0);
    ssl.pwszServerName = nullptr;
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status))
        return L"the gateway's certificate cannot be checked";
    const bool aboveTrusted = status.lElementIndex > static_cast<LONG>(trusted);
    switch (static_cast<HRESULT>(status.dwError)) {
    case S_OK:
    case CERT_E_CN_NO_MATCH: // the name is checked apart
        return {};
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_CHAINING:
        // With CAs of its own, the named certificate is in the chain: what lies above it does
        // not count.
        return ownCa ? L"" : untrusted(false);
    case CERT_E_EXPIRED:
        return aboveTrusted ? L"" : timeProblem(server);
    default:
        return aboveTrusted
                   ? L""
                   : L"the gateway's certificate is refused (" + hex(status.dwError) + L")";
    }
}

std::wstring nameProblem(PCCERT_CONTEXT server, const std::wstring& host,
                         const std::wstring& writtenHost) {
    std::optional<CertificateNames> names = namesOf(server);
    if (!names)
        return L"the gateway's certificate cannot be checked";
    if (!namesHost(*names, host))
        return L"the gateway's certificate is for another name than " +
               (writtenHost == host ? host : writtenHost + L" (" + host + L")");
    return {};
}

} // namespace

std::wstring certificateProblem(PCCERT_CONTEXT server, const std::wstring& host,
                                const std::wstring& writtenHost,
                                const std::vector<std::string>& cas) {
    if (!server)
        return L"the gateway showed no certificate";
    const bool ownCa = !cas.empty();
    std::wstring problem;
    std::optional<ChainStores> stores = storesFor(server, cas, problem);
    if (!stores)
        return problem;
    CertificateChain chain = chainOf(server, stores->extra.get());
    if (!chain)
        return L"the gateway's certificate cannot be checked";
    if (chain.get()->cChain == 0 || chain.get()->rgpChain[0]->cElement == 0)
        return untrusted(ownCa);
    const CERT_SIMPLE_CHAIN& simple = *chain.get()->rgpChain[0];
    std::optional<DWORD> trusted = trustedElement(simple, cas);
    DWORD errors = errorsUpTo(*chain.get(), trusted.value_or(simple.cElement - 1));
    if (errors & CERT_TRUST_IS_NOT_SIGNATURE_VALID)
        return L"a signature in the gateway's certificate chain is not valid";
    if (!trusted)
        return untrusted(true);
    problem = chainProblem(server, errors, ownCa);
    if (problem.empty())
        problem = sslPolicyProblem(server, chain.get(), *trusted, ownCa);
    if (problem.empty())
        problem = nameProblem(server, host, writtenHost);
    return problem;
}

} // namespace telvora
