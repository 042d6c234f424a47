// A libcurl handle as every connection of this library sets it up: libcurl started once, the
// proxy and its credentials, TLS verification, the check of the server's certificate, and the
// words for what went wrong before the connection stood. The kept connection (HTTP) and the
// stream connection both take theirs from here.
#pragma once

#include "telvora/proxy.h"

#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

namespace telvora {

// A new connection (resolving, TCP, the proxy's tunnel and the TLS handshake) has this long to
// stand, however long the caller's deadline is.
constexpr long connectMs = 10000;

struct EasyCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlHandle = std::unique_ptr<CURL, EasyCleanup>;

// libcurl set up (once in the process: its memory wiped as it is freed, its Schannel calls in
// turn) and a new handle; null when libcurl cannot start.
CurlHandle newCurlHandle();

// A header list whose texts (the PIN among them) are wiped before they are freed.
class HeaderList {
  public:
    HeaderList() = default;
    ~HeaderList();
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;

    bool add(const std::string& line);
    curl_slist* get() const { return list_; }

  private:
    curl_slist* list_ = nullptr;
};

// The proxy of a connection (or none), as libcurl takes it. Keep it for as long as the handle
// that it was handed to: libcurl keeps a pointer to its header list.
class CurlProxy {
  public:
    explicit CurlProxy(const Proxy& proxy);
    ~CurlProxy(); // wipes the credentials
    CurlProxy(const CurlProxy&) = delete;
    CurlProxy& operator=(const CurlProxy&) = delete;

    // Gives c the proxy, or none, and its credentials (Basic, sent at once): libcurl keeps
    // copies, ours are wiped now. False when there is no memory for the proxy's headers.
    bool handOver(CURL* c);

  private:
    std::string address_;     // empty: no proxy
    bool authorized_ = false; // with Basic authorization
    std::string user_, password_;
    HeaderList headers_;
};

// How c verifies the server's certificate in the TLS handshake: without CAs of TELVORA.ini
// (namedCas false), against the system's roots; with them, not at all, since the system's TLS
// knows nothing of them: serverCertificateProblem then decides alone.
void setTlsVerification(CURL* c, bool namedCas);

// The host that a certificate must name: host (UTF-8) without an IPv6 address's brackets.
std::wstring certificateHost(const std::string& host);

// Empty when the certificate of the TLS connection that c has just made is good for host
// (certificate_check.h; writtenHost: the name as the address writes it, for the words);
// otherwise what is wrong with it. Call it from libcurl's pre-request callback: after the
// handshake, before any byte of ours goes.
std::wstring serverCertificateProblem(CURL* c, const std::wstring& host,
                                      const std::wstring& writtenHost,
                                      const std::vector<std::string>& cas);

// Why the proxy refused c's connection when it refused our user name or password (407, or
// 401 from some); empty when it did not.
std::wstring proxyCredentialsProblem(CURL* c);

// Why a new connection failed when result says that it could not stand: no connection, the
// certificate, the TLS handshake; empty for any other result. detail: libcurl's error buffer.
std::wstring connectionProblem(CURLcode result, const char* detail);

// Why a new connection failed when connectMs ran out before it stood.
std::wstring noConnectionInTime(CURLcode result, const char* detail);

} // namespace telvora
