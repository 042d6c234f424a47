// The exchange goes through libcurl (built with Schannel, the system's TLS): the platform's
// own HTTP clients copy the request's headers, PIN included, onto the proxy's CONNECT, and
// under Wine cannot pass an authenticating proxy at all (docs/gateway.md, "Why libcurl").
//
// What the proxy sees (curl_handle.cpp): for http, the request itself, with our
// Proxy-Authorization; for https, only the CONNECT: our headers go on the request inside the
// tunnel only.
//
// One connection for many requests: the connection keeps one libcurl handle, and libcurl keeps
// the handle's connection (TCP, the proxy's tunnel, TLS) open between its requests, as long as
// the gateway does (HTTP/1.1 keep-alive). A connection that the other end closed while it was
// idle is found closed before the next request goes, and that request opens a new one. libcurl
// looks for that itself on a plain TCP connection only (under Schannel's TLS it takes every
// kept connection for alive), so the library looks too: an idle connection whose last answer
// was read whole has nothing more to say; anything readable on its socket (TLS's close_notify,
// a FIN, a reset) means that the other end is done with it.
//
// Never twice. A request on a kept connection that gets no byte of an answer is, for libcurl,
// a connection that died just before it was used: it sends the same request again on a new
// connection, quietly, a POST included, though the gateway may well have taken the first one.
// Every request libcurl makes goes through the pre-request callback first, a repeat included:
// the callback lets a request go once (OneAttempt), and refuses a second attempt, which then fails
// the exchange (its request may have gone). A connection found closed before the request went (the
// gateway closed it while it was idle) is no attempt: libcurl opens a new one first, and the
// request goes on that. (A body given through a read callback that cannot rewind would stop the
// repeat too, but libcurl then sends head and body apart, and a TLS front that waits to
// coalesce small writes holds each request's body for its peer's delayed acknowledgement:
// docs/benchmarks.md, "One send over https".)
//
// The certificate is checked in the pre-request callback, which libcurl calls before every
// request, on a kept connection as on a new one: after the handshake, before the first byte of
// the request (curl_handle.h).
//
// One deadline bounds each exchange: resolving, connecting, the tunnel, the handshake, sending,
// and the whole answer, however slowly it comes. Within it, a new connection (resolving, TCP,
// the proxy's tunnel, the TLS handshake) has connectMs to stand. Redirects are not followed:
// the credentials in the headers go to the configured address only.
#include "telvora/http/kept_connection.h"
#include "telvora/http/curl_handle.h"
#include "telvora/http/url.h"
#include "telvora/secret.h"
#include "win/text.h"

#include <curl/curl.h>
#include <winsock2.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace telvora {
namespace {

// A gateway's answer is a line; anything longer is not one.
constexpr size_t largestAnswer = 64 * 1024;

// The host that the certificate must name: the address's host, without IPv6 brackets.
std::wstring hostOf(const std::string& url, bool& secure) {
    auto parts = parseUrl(url);
    if (!parts)
        return L"";
    secure = parts->scheme == "https";
    return certificateHost(parts->host);
}

// Never twice, in one place: libcurl's pre-request callback lets a request go once, and
// refuses a second attempt (libcurl's quiet repeat on a new connection), which then fails the
// exchange; and a request that went, and got no whole answer, may have reached the gateway.
class OneAttempt {
  public:
    bool mayGo() const { return !went_; } // false: this would be the request's second time
    void goes() { went_ = true; }         // head and body go now, in one write
    bool mayHaveGone() const { return went_; }

  private:
    bool went_ = false;
};

struct Exchange {
    CURL* curl = nullptr;
    const HttpSteps& steps;
    const std::vector<std::string>& cas;
    std::wstring host;        // the name the certificate must be for: in ASCII
    std::wstring writtenHost; // the name as the address writes it
    bool secure = false;
    std::wstring problem;     // set by the callbacks when they stop the exchange
    bool outOfMemory = false; // a callback stopped it: no room for what it had to keep
    OneAttempt attempt;
    bool headEnded = false;
    std::string body;
};

// libcurl's callbacks below run inside its C code, which no exception may cross: one that
// runs out of memory stops the exchange instead.
template <typename Result, typename Callback>
Result guarded(Exchange& exchange, Result stop, Callback callback) noexcept {
    try {
        return callback();
    } catch (...) {
        exchange.outOfMemory = true;
        return stop;
    }
}

// After the connection (and the tunnel, and the handshake) stands, before the request goes:
// for every request, on a kept connection too, and for each attempt of libcurl's.
int checkBeforeSending(Exchange& exchange) {
    if (!exchange.attempt.mayGo()) {
        // libcurl would send the request again on a new connection: the gateway may have it.
        exchange.problem = L"the connection closed before the gateway answered";
        return CURL_PREREQFUNC_ABORT;
    }
    if (exchange.secure) {
        exchange.problem = serverCertificateProblem(exchange.curl, exchange.host,
                                                    exchange.writtenHost, exchange.cas);
        if (!exchange.problem.empty())
            return CURL_PREREQFUNC_ABORT;
    }
    if (exchange.steps.connected)
        exchange.steps.connected();
    exchange.attempt.goes();
    return CURL_PREREQFUNC_OK;
}

int beforeSending(void* data, char*, char*, int, int) {
    auto& exchange = *static_cast<Exchange*>(data);
    return guarded(exchange, CURL_PREREQFUNC_ABORT, [&] { return checkBeforeSending(exchange); });
}

// Each line of the answer's head; the empty line ends it. (The proxy's answer to a CONNECT
// is not passed here.)
size_t headLine(Exchange& exchange, char* data, size_t n) {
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

size_t onHeadLine(char* data, size_t size, size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    return guarded(exchange, size_t{0}, [&] { return headLine(exchange, data, size * count); });
}

size_t body(Exchange& exchange, char* data, size_t n) {
    if (exchange.body.size() + n > largestAnswer) {
        exchange.problem = L"the gateway's answer is too long to be one";
        return 0; // stops the exchange
    }
    exchange.body.append(data, n);
    return n;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    return guarded(exchange, size_t{0}, [&] { return body(exchange, data, size * count); });
}

// Whether the connection that libcurl kept from the last exchange has been closed (or spoken on)
// by the other end since; false when none is kept (libcurl then opens a new one anyway).
bool keptConnectionEnded(CURL* curl) {
    curl_socket_t kept = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &kept) != CURLE_OK ||
        kept == CURL_SOCKET_BAD)
        return false;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(kept, &readable);
    timeval now{0, 0};
    return select(0, &readable, nullptr, nullptr, &now) != 0; // readable, or the socket failed
}

std::wstring describe(CURLcode result, CURL* curl, const char* detail) {
    std::wstring why = win::utf16FromUtf8(*detail ? detail : curl_easy_strerror(result));
    if (std::wstring refused = proxyCredentialsProblem(curl); !refused.empty())
        return refused;
    long proxyAnswer = 0;
    curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &proxyAnswer);
    if (proxyAnswer >= 300)
        return L"the proxy refused the connection to the gateway (" + std::to_wstring(proxyAnswer) +
               L")";
    if (std::wstring unconnected = connectionProblem(result, detail); !unconnected.empty())
        return unconnected;
    switch (result) {
    case CURLE_OPERATION_TIMEDOUT:
        return L"the gateway or the proxy took too long: the transaction's time ran out";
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

// Headers as libcurl takes them: a list of lines.
bool addLines(HeaderList& list, const std::string& lines) {
    for (size_t at = 0; at < lines.size();) {
        size_t end = lines.find("\r\n", at);
        if (end == std::string::npos)
            end = lines.size();
        std::string line = lines.substr(at, end - at);
        bool added = line.empty() || list.add(line);
        wipe(line);
        if (!added)
            return false;
        at = end + 2;
    }
    return true;
}

} // namespace

HttpRequest::~HttpRequest() {
    wipe(headers);
}

// What stays from one request to the next: libcurl's handle, which keeps the connection, and
// what every request of the connection is sent with.
struct KeptConnection::Handle {
    std::vector<std::string> cas;
    CurlProxy proxy; // libcurl keeps a pointer to its headers: it goes after the handle
    CurlHandle curl;
    bool setUp = false; // tried already (curl then says whether it worked)

    explicit Handle(const Proxy& through) : proxy(through) {}
    ~Handle() { curl.reset(); }

    // libcurl and the settings of every request, once; false when libcurl cannot start.
    bool ready() {
        if (setUp)
            return curl != nullptr;
        setUp = true;
        curl = newCurlHandle();
        if (!curl || !proxy.handOver(curl.get())) {
            curl.reset();
            return false;
        }
        CURL* c = curl.get();
        setHttpOptions(c);
        setTlsVerification(c, !cas.empty());
        curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, beforeSending);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeadLine);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
        return true;
    }

  private:
    static void setHttpOptions(CURL* c) {
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        // One connection kept: a new one (after the gateway closed the last) closes the old.
        curl_easy_setopt(c, CURLOPT_MAXCONNECTS, 1L);
        // The proxy's answer to a CONNECT is not the gateway's: the head callback never sees it.
        curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    }
};

KeptConnection::KeptConnection(const Proxy& proxy, std::vector<std::string> caCertificates)
    : handle_(std::make_unique<Handle>(proxy)) {
    handle_->cas = std::move(caCertificates);
}

KeptConnection::~KeptConnection() = default;

namespace {

// What one exchange is sent with; its headers and body stay the caller's, and
// forgetExchange takes them out of the handle again.
void setExchangeOptions(CURL* c, const std::string& url, const HttpRequest& request,
                        const HeaderList& headers, long timeoutMs, char* detail,
                        Exchange& exchange) {
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    // libcurl's connection phase is everything before the request: resolving, the TCP
    // connection, the proxy's tunnel and the TLS handshake (none on a kept connection).
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, std::min(connectMs, timeoutMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, keptConnectionEnded(c) ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, &exchange);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &exchange);
}

void forgetExchange(CURL* c) {
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
}

// Why an exchange that libcurl ended with result has no answer.
std::wstring problemOf(CURLcode result, const Exchange& exchange, const char* detail,
                       bool connectBounds) {
    if (exchange.outOfMemory)
        return L"the library ran out of memory";
    if (!exchange.problem.empty())
        return exchange.problem;
    if (result == CURLE_OPERATION_TIMEDOUT && !exchange.attempt.mayHaveGone() && connectBounds)
        return noConnectionInTime(result, detail);
    return describe(result, exchange.curl, detail);
}

} // namespace

std::optional<HttpAnswer> KeptConnection::post(const HttpRequest& request, const HttpSteps& steps,
                                               HttpFailure& failure) {
    failure = {};
    ULONGLONG now = GetTickCount64();
    if (request.deadline < now + 1) {
        failure.problem = L"the transaction's time ran out";
        return std::nullopt;
    }
    const long timeoutMs = static_cast<long>(request.deadline - now);
    if (!handle_->ready()) {
        failure.problem = L"the HTTP client cannot start";
        return std::nullopt;
    }
    CURL* c = handle_->curl.get();
    Exchange exchange{.curl = c, .steps = steps, .cas = handle_->cas};
    // An international name goes to DNS, the proxy, the TLS server name and the certificate
    // check in its ASCII form; libcurl (built without an IDN library) would send it as UTF-8.
    const std::optional<std::string> url = asciiUrl(request.url);
    exchange.host = url ? hostOf(*url, exchange.secure) : L"";
    exchange.writtenHost = hostOf(request.url, exchange.secure);
    if (exchange.host.empty()) {
        failure.problem = L"the gateway's address is not one";
        return std::nullopt;
    }
    HeaderList headers;
    // No "Expect: 100-continue" round trip: the body goes with the head.
    if (!addLines(headers, request.headers) || !headers.add("Expect:") ||
        !headers.add("User-Agent: TELVORA")) {
        failure.problem = L"out of memory";
        return std::nullopt;
    }

    char detail[CURL_ERROR_SIZE] = "";
    setExchangeOptions(c, *url, request, headers, timeoutMs, detail, exchange);
    CURLcode result = curl_easy_perform(c);
    forgetExchange(c); // nothing of this request stays in the handle
    if (result != CURLE_OK || !exchange.headEnded) {
        failure.mayHaveGone = exchange.attempt.mayHaveGone();
        failure.problem = result != CURLE_OK
                              ? problemOf(result, exchange, detail, connectMs < timeoutMs)
                              : L"the gateway's answer ended in the middle of its head";
        return std::nullopt;
    }
    HttpAnswer answer;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.body = std::move(exchange.body);
    return answer;
}

} // namespace telvora
