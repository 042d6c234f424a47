// The exchange goes through libcurl (built with Schannel, the system's TLS): the platform's
// own HTTP clients copy the request's headers, PIN included, onto the proxy's CONNECT, and
// under Wine cannot pass an authenticating proxy at all (see the README).
//
// What the proxy sees: for http, the request itself, with our Proxy-Authorization (Basic, sent
// at once, so that the proxy never has to ask and a refusal is final). For https, only the
// CONNECT, which carries the target (Host) and that Proxy-Authorization and nothing else: our
// headers go on the request inside the tunnel only. The user name and password go as UTF-8.
//
// The certificate is checked in the pre-request callback: after the handshake, before the
// first byte of the request. Without a CA of its own the system's TLS checks it against the
// system's roots as well; with one, the system's TLS cannot (the CA is in no root store), and
// the check here is the one that counts.
//
// One deadline bounds everything: resolving, connecting, the tunnel, the handshake, sending,
// and the whole answer, however slowly it comes. Within it, the connection (resolving, TCP, the
// proxy's tunnel, the TLS handshake) has connectMs to stand. Redirects are not followed: the
// credentials in the headers go to the configured address only.
#define SECURITY_WIN32
#include "telvora/http/http_post.h"
#include "telvora/http/certificate_check.h"
#include "telvora/http/curl_setup.h"
#include "telvora/http/url.h"
#include "telvora/secret.h"
#include "win/text.h"
#include "win/unique_handle.h"

#include <curl/curl.h>
#include <schannel.h>
#include <security.h>

#include <memory>
#include <string_view>

namespace telvora {
namespace {

constexpr long connectMs = 10000;
// A gateway's answer is a line; anything longer is not one.
constexpr size_t largestAnswer = 64 * 1024;

struct EasyCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// A header list whose texts (the PIN among them) are wiped before they are freed.
class HeaderList {
  public:
    HeaderList() = default;
    ~HeaderList() {
        for (curl_slist* item = list_; item; item = item->next)
            SecureZeroMemory(item->data, strlen(item->data));
        curl_slist_free_all(list_);
    }
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;

    bool add(const std::string& line) {
        curl_slist* longer = curl_slist_append(list_, line.c_str());
        if (!longer)
            return false;
        list_ = longer;
        return true;
    }
    curl_slist* get() const { return list_; }

  private:
    curl_slist* list_ = nullptr;
};

// The host that the certificate must name: the address's host, without IPv6 brackets.
std::wstring hostOf(const std::string& url, bool& secure) {
    auto parts = parseUrl(url);
    if (!parts)
        return L"";
    std::wstring host = win::utf16FromUtf8(parts->host);
    if (host.size() > 2 && host.front() == L'[' && host.back() == L']')
        host = host.substr(1, host.size() - 2);
    secure = parts->scheme == "https";
    return host;
}

struct Exchange {
    CURL* curl = nullptr;
    const HttpRequest& request;
    const HttpSteps& steps;
    std::wstring host;
    bool secure = false;
    std::wstring problem; // set by the callbacks when they stop the exchange
    bool connected = false;
    bool headEnded = false;
    std::string body;
};

// After the connection (and the tunnel, and the handshake) stands, before the request goes.
int beforeSending(void* data, char*, char*, int, int) {
    auto& exchange = *static_cast<Exchange*>(data);
    if (exchange.secure) {
        curl_tlssessioninfo* tls = nullptr;
        PCCERT_CONTEXT server = nullptr;
        if (curl_easy_getinfo(exchange.curl, CURLINFO_TLS_SSL_PTR, &tls) == CURLE_OK && tls &&
            tls->backend == CURLSSLBACKEND_SCHANNEL && tls->internals &&
            QueryContextAttributesW(static_cast<CtxtHandle*>(tls->internals),
                                    SECPKG_ATTR_REMOTE_CERT_CONTEXT, &server) != SEC_E_OK)
            server = nullptr;
        win::Certificate owned(server);
        exchange.problem =
            certificateProblem(server, exchange.host, exchange.request.caCertificates);
        if (!exchange.problem.empty())
            return CURL_PREREQFUNC_ABORT;
    }
    exchange.connected = true;
    if (exchange.steps.connected)
        exchange.steps.connected();
    return CURL_PREREQFUNC_OK;
}

// Each line of the answer's head; the empty line ends it. (The proxy's answer to a CONNECT
// is not passed here.)
size_t onHeadLine(char* data, size_t size, size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        exchange.headEnded = false;
    } else if (line == "\r\n" || line == "\n") {
        long status = 0;
        curl_easy_getinfo(exchange.curl, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200) { // not an interim 1xx answer
            exchange.headEnded = true;
            if (exchange.steps.answered)
                exchange.steps.answered();
        }
    }
    return n;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    size_t n = size * count;
    if (exchange.body.size() + n > largestAnswer) {
        exchange.problem = L"the gateway's answer is too long to be one";
        return 0; // stops the exchange
    }
    exchange.body.append(data, n);
    return n;
}

std::wstring describe(CURLcode result, CURL* curl, const char* detail) {
    std::wstring why = win::utf16FromUtf8(*detail ? detail : curl_easy_strerror(result));
    long proxyAnswer = 0;
    curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &proxyAnswer);
    // Proxies say 407, some (tinyproxy) 401, to credentials that they refuse.
    if (proxyAnswer == 407 || proxyAnswer == 401)
        return L"the proxy refused the user name or password (" + std::to_wstring(proxyAnswer) +
               L")";
    if (proxyAnswer >= 300)
        return L"the proxy refused the connection to the gateway (" + std::to_wstring(proxyAnswer) +
               L")";
    switch (result) {
    case CURLE_OPERATION_TIMEDOUT:
        return L"the gateway or the proxy took too long: the transaction's time ran out";
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return L"no connection: " + why;
    case CURLE_PEER_FAILED_VERIFICATION:
        return L"the gateway's certificate failed the check: " + why;
    case CURLE_SSL_CONNECT_ERROR:
        return L"the secure connection to the gateway failed: " + why;
    case CURLE_GOT_NOTHING:
        return L"the gateway closed the connection without an answer";
    case CURLE_PARTIAL_FILE:
        return L"the gateway's answer was cut off";
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
        return L"the gateway's answer is not HTTP: " + why;
    default:
        return why;
    }
}

} // namespace

HttpRequest::~HttpRequest() {
    wipe(headers);
}

std::optional<HttpAnswer> post(const HttpRequest& request, const Proxy& proxy,
                               const HttpSteps& steps, std::wstring& problem) {
    problem.clear();
    ULONGLONG now = GetTickCount64();
    if (request.deadline < now + 1) {
        problem = L"the transaction's time ran out";
        return std::nullopt;
    }
    const long timeoutMs = static_cast<long>(request.deadline - now);
    if (!setUpCurl()) {
        problem = L"the HTTP client cannot start";
        return std::nullopt;
    }
    std::unique_ptr<CURL, EasyCleanup> curl(curl_easy_init());
    if (!curl) {
        problem = L"the HTTP client cannot start";
        return std::nullopt;
    }
    Exchange exchange{.curl = curl.get(), .request = request, .steps = steps};
    exchange.host = hostOf(request.url, exchange.secure);
    if (exchange.host.empty()) {
        problem = L"the gateway's address is not one";
        return std::nullopt;
    }

    HeaderList headers;
    for (size_t at = 0; at < request.headers.size();) {
        size_t end = request.headers.find("\r\n", at);
        if (end == std::string::npos)
            end = request.headers.size();
        std::string line = request.headers.substr(at, end - at);
        bool added = line.empty() || headers.add(line);
        wipe(line);
        if (!added) {
            problem = L"out of memory";
            return std::nullopt;
        }
        at = end + 2;
    }
    // No "Expect: 100-continue" round trip: the body goes with the head.
    HeaderList proxyHeaders; // "Name:" with no value: curl leaves the header out
    if (!headers.add("Expect:") || !headers.add("User-Agent: TELVORA") ||
        !proxyHeaders.add("Proxy-Connection:")) {
        problem = L"out of memory";
        return std::nullopt;
    }

    std::string proxyUser = win::utf8FromAnsi(proxy.user);
    std::string proxyPassword = win::utf8FromAnsi(proxy.password);
    std::string proxyAddress =
        proxy.used ? "http://" + proxy.host + ":" + std::to_string(proxy.port) : std::string();
    char detail[CURL_ERROR_SIZE] = "";
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
    curl_easy_setopt(c, CURLOPT_PROXYHEADER, proxyHeaders.get());
    // Set even when empty: libcurl would otherwise take a proxy from the environment.
    curl_easy_setopt(c, CURLOPT_PROXY, proxyAddress.c_str());
    curl_easy_setopt(c, CURLOPT_NOPROXY, "");
    curl_easy_setopt(c, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    if (proxy.used && proxy.authorized) {
        curl_easy_setopt(c, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, proxyUser.c_str());
        curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, proxyPassword.c_str());
    }
    curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (request.caCertificates.empty()) {
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        // A revocation list that cannot be reached (an office network) does not stop a send;
        // a certificate that is listed as revoked does.
        curl_easy_setopt(c, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    } else {
        // The system's TLS knows nothing of these CAs; beforeSending checks the certificate.
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    // libcurl's connection phase is everything before the request: resolving, the TCP
    // connection, the proxy's tunnel and the TLS handshake.
    const bool connectBounds = connectMs < timeoutMs;
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connectBounds ? connectMs : timeoutMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, beforeSending);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, &exchange);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeadLine);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &exchange);

    CURLcode result = curl_easy_perform(c);
    wipe(proxyUser);
    wipe(proxyPassword);
    if (result != CURLE_OK) {
        if (!exchange.problem.empty())
            problem = exchange.problem;
        else if (result == CURLE_OPERATION_TIMEDOUT && !exchange.connected && connectBounds)
            problem = L"no connection within " + std::to_wstring(connectMs / 1000) +
                      L" s (the gateway, the proxy's tunnel or the TLS handshake): " +
                      win::utf16FromUtf8(*detail ? detail : curl_easy_strerror(result));
        else
            problem = describe(result, c, detail);
        return std::nullopt;
    }
    if (!exchange.headEnded) {
        problem = L"the gateway's answer ended in the middle of its head";
        return std::nullopt;
    }
    HttpAnswer answer;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.body = std::move(exchange.body);
    return answer;
}

} // namespace telvora
