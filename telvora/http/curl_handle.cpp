// What the proxy sees: for a plain http request, the request itself, with our
// Proxy-Authorization (Basic, sent at once, so that the proxy never has to ask and a refusal is
// final). For a tunnel, only the CONNECT, which carries the target (Host) and that
// Proxy-Authorization and nothing else. The user name and password go as UTF-8.
//
// The certificate is read in libcurl's pre-request callback because only there does the
// handle still hold its connection's TLS context: after the handshake, before any byte of
// ours. Without a CA of its own the system's TLS checks it against the system's roots as well;
// with one, the system's TLS cannot (the CA is in no root store), and this check is the one
// that counts.
#define SECURITY_WIN32
#include "telvora/http/curl_handle.h"
#include "telvora/http/certificate_check.h"
#include "telvora/http/certificate_owners.h"
#include "telvora/http/curl_setup.h"
#include "telvora/http/schannel_calls.h"
#include "telvora/secret.h"
#include "win/text.h"

#include <windows.h>
#include <schannel.h>
#include <security.h>

#include <cstring>

namespace telvora {

CurlHandle newCurlHandle() {
    if (!setUpCurl())
        return nullptr;
    return CurlHandle(curl_easy_init());
}

HeaderList::~HeaderList() {
    for (curl_slist* item = list_; item; item = item->next)
        SecureZeroMemory(item->data, strlen(item->data));
    curl_slist_free_all(list_);
}

bool HeaderList::add(const std::string& line) {
    curl_slist* longer = curl_slist_append(list_, line.c_str());
    if (!longer)
        return false;
    list_ = longer;
    return true;
}

CurlProxy::CurlProxy(const Proxy& proxy) {
    if (proxy.used)
        address_ = "http://" + proxy.host + ":" + std::to_string(proxy.port);
    authorized_ = proxy.used && proxy.authorized;
    if (authorized_) {
        user_ = win::utf8FromAnsi(proxy.user);
        password_ = win::utf8FromAnsi(proxy.password);
    }
}

CurlProxy::~CurlProxy() {
    wipe(user_);
    wipe(password_);
}

bool CurlProxy::handOver(CURL* c) {
    // "Name:" with no value: curl leaves the header out.
    if (!headers_.get() && !headers_.add("Proxy-Connection:"))
        return false;
    curl_easy_setopt(c, CURLOPT_PROXYHEADER, headers_.get());
    // Set even when empty: libcurl would otherwise take a proxy from the environment.
    curl_easy_setopt(c, CURLOPT_PROXY, address_.c_str());
    curl_easy_setopt(c, CURLOPT_NOPROXY, "");
    curl_easy_setopt(c, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    if (authorized_) {
        curl_easy_setopt(c, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, user_.c_str());
        curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, password_.c_str());
        wipe(user_);
        wipe(password_);
    }
    return true;
}

void setTlsVerification(CURL* c, bool namedCas) {
    if (!namedCas) {
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        // A revocation list that cannot be reached (an office network) does not stop a
        // connection; a certificate that is listed as revoked does.
        curl_easy_setopt(c, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    } else {
        // The system's TLS knows nothing of these CAs; serverCertificateProblem checks.
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
    }
}

std::wstring certificateHost(const std::string& host) {
    std::wstring name = win::utf16FromUtf8(host);
    if (name.size() > 2 && name.front() == L'[' && name.back() == L']')
        name = name.substr(1, name.size() - 2);
    return name;
}

std::wstring serverCertificateProblem(CURL* c, const std::wstring& host,
                                      const std::wstring& writtenHost,
                                      const std::vector<std::string>& cas) {
    curl_tlssessioninfo* tls = nullptr;
    PCCERT_CONTEXT server = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_TLS_SSL_PTR, &tls) == CURLE_OK && tls &&
        tls->backend == CURLSSLBACKEND_SCHANNEL && tls->internals)
        server = serverCertificateOf(static_cast<CtxtHandle*>(tls->internals));
    Certificate owned(server);
    return certificateProblem(server, host, writtenHost, cas);
}

std::wstring proxyCredentialsProblem(CURL* c) {
    long proxyAnswer = 0;
    curl_easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &proxyAnswer);
    // Proxies say 407, some (tinyproxy) 401, to credentials that they refuse.
    if (proxyAnswer == 407 || proxyAnswer == 401)
        return L"the proxy refused the user name or password (" + std::to_wstring(proxyAnswer) +
               L")";
    return L"";
}

namespace {

std::wstring why(CURLcode result, const char* detail) {
    return win::utf16FromUtf8(*detail ? detail : curl_easy_strerror(result));
}

} // namespace

std::wstring connectionProblem(CURLcode result, const char* detail) {
    switch (result) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return L"no connection: " + why(result, detail);
    case CURLE_PEER_FAILED_VERIFICATION:
        return L"the gateway's certificate failed the check: " + why(result, detail);
    case CURLE_SSL_CONNECT_ERROR:
        return L"the secure connection to the gateway failed: " + why(result, detail);
    default:
        return L"";
    }
}

std::wstring noConnectionInTime(CURLcode result, const char* detail) {
    return L"no connection within " + std::to_wstring(connectMs / 1000) +
           L" s (the gateway, the proxy's tunnel or the TLS handshake): " + why(result, detail);
}

} // namespace telvora
