// The stream goes through libcurl, for the same proxy, TLS and certificate check as the https
// gateway (curl_handle.h): CURLOPT_CONNECT_ONLY makes curl_easy_perform stand the connection
// up (TCP, the proxy's CONNECT, the TLS handshake) and stop there; curl_easy_send and
// curl_easy_recv then carry the bytes, without waiting. The waits are ours, on the socket
// (WSAPoll), so that nothing spins. A wait that another thread may wake (the listener's between
// transactions) waits on the socket's event (WSAEventSelect) and the waker's at once, and gives
// the socket back to libcurl as it was after.
//
// The address goes to libcurl as http://host:port/ (plain) or https://host:port/ (TLS), and
// CURLOPT_HTTPPROXYTUNNEL makes both go through the proxy's tunnel, whatever the port.
// libcurl sends nothing on the connection itself; its pre-request callback checks the
// certificate before curl_easy_perform returns, so a connection whose certificate fails is
// closed before any byte of ours could go.
//
// The proxy's answer to the CONNECT comes through the header callback; its status line says
// why it refused a tunnel (many office proxies allow CONNECT to port 443 only).
//
// What libcurl and Wine do at the end of a connection: a FIN reads as the end on a plain
// connection; over TLS, Wine's Schannel takes the gateway's close_notify without a word, and
// the FIN after it reads as libcurl's "closed abruptly" receive error. Under Wine a reset reads
// as a FIN too, but the socket then shows an error (POLLERR); Windows reports it as the
// receive's own error (WSAECONNRESET). Both are looked for.
//
// libcurl's TLS send waits itself until the whole record is written, bounded by the handle's
// total timeout, which counts from the start of curl_easy_perform: before each send that
// timeout is moved to end at the send's deadline.
#include "telvora/http/stream_connection.h"
#include "telvora/http/curl_handle.h"
#include "win/text.h"
#include "win/unique_handle.h"

#include <curl/curl.h>
#include <winsock2.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace telvora {
namespace {

// Taken off libcurl in one receive at most, so that a gateway that never stops sending does
// not hold a receive for ever.
constexpr size_t mostAtOnce = 64 * 1024;
// The proxy's status line is the proxy's text: only so much of it is shown.
constexpr size_t longestStatus = 100;

// What libcurl's callbacks learn while the connection opens.
struct Opening {
    CURL* curl = nullptr;
    const std::vector<std::string>& cas;
    std::wstring host;
    uint16_t port = 0;
    bool tls = false;
    std::wstring problem;     // the certificate's, when it failed the check
    bool outOfMemory = false; // a callback stopped the opening: no room for what it had to keep
    std::string proxyStatus;  // the status line of the proxy's answer to our CONNECT
};

int checkBeforeUse(void* data, char*, char*, int, int) noexcept {
    auto& opening = *static_cast<Opening*>(data);
    if (!opening.tls)
        return CURL_PREREQFUNC_OK;
    try {
        opening.problem =
            serverCertificateProblem(opening.curl, opening.host, opening.host, opening.cas);
    } catch (...) {
        opening.outOfMemory = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return opening.problem.empty() ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

// Each line of the proxy's answer to the CONNECT; the status line is kept.
size_t onProxyLine(char* data, size_t size, size_t count, void* user) noexcept {
    auto& opening = *static_cast<Opening*>(user);
    std::string_view line(data, size * count);
    if (!line.starts_with("HTTP/"))
        return size * count;
    try {
        opening.proxyStatus.assign(line.substr(0, longestStatus));
    } catch (...) {
        opening.outOfMemory = true;
        return 0; // stops the opening
    }
    return size * count;
}

// The status line's code and reason ("403 Forbidden"), printable characters only.
std::wstring statusOf(const std::string& statusLine, long code) {
    size_t space = statusLine.find(' ');
    std::wstring shown;
    if (space != std::string::npos)
        for (char c : statusLine.substr(space + 1))
            if (c >= ' ' && c <= '~')
                shown += static_cast<wchar_t>(c);
    return shown.empty() ? std::to_wstring(code) : shown;
}

std::string urlOf(const StreamAddress& address) {
    return (address.tls ? "https://" : "http://") + address.host + ":" +
           std::to_string(address.port) + "/";
}

std::wstring why(CURLcode result, const char* detail) {
    return win::utf16FromUtf8(*detail ? detail : curl_easy_strerror(result));
}

} // namespace

struct StreamConnection::Handle {
    std::vector<std::string> cas;
    CurlProxy proxy; // libcurl keeps a pointer to its headers: it goes after the handle
    CurlHandle curl;
    char detail[CURL_ERROR_SIZE] = ""; // libcurl's words for its last failure
    curl_socket_t socket = CURL_SOCKET_BAD;
    bool tls = false;
    bool opened = false;
    ULONGLONG openedFrom = 0; // when curl_easy_perform began: its total timeout counts from there
    bool mayHoldMore = false; // libcurl may hold bytes that the socket no longer shows
    bool endSeen = false;     // the end came behind bytes that were handed over already
    std::wstring endProblem;  // its words
    std::wstring problem;

    explicit Handle(const Proxy& through) : proxy(through) {}
    ~Handle() { curl.reset(); }

    bool fail(std::wstring why) {
        problem = std::move(why);
        curl.reset(); // closes the connection
        socket = CURL_SOCKET_BAD;
        return false;
    }
    bool usable() const { return curl && socket != CURL_SOCKET_BAD; }

    bool setUp(const StreamAddress& address, long timeoutMs, Opening& opening);
    std::wstring openProblem(CURLcode result, const Opening& opening, long timeoutMs);
    bool ready(short events, ULONGLONG until) const;
    enum class Waited { readable, woken, timedOut };
    Waited readableOrWoken(ULONGLONG until, HANDLE wake);
    bool wasReset() const;
    std::wstring endOf(CURLcode result) const;
    std::wstring sendProblem(CURLcode result, ULONGLONG deadline) const;
    void boundTlsWaits(ULONGLONG deadline);
    enum class Taken { some, none, ended };
    Taken take(std::string& into);
};

// libcurl and the options of the opening; false when libcurl cannot start.
bool StreamConnection::Handle::setUp(const StreamAddress& address, long timeoutMs,
                                     Opening& opening) {
    curl = newCurlHandle();
    if (!curl || !proxy.handOver(curl.get()))
        return false;
    CURL* c = curl.get();
    setTlsVerification(c, !cas.empty());
    curl_easy_setopt(c, CURLOPT_URL, urlOf(address).c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPPROXYTUNNEL, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, std::min(connectMs, timeoutMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, checkBeforeUse);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, &opening);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onProxyLine);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &opening);
    return true;
}

std::wstring StreamConnection::Handle::openProblem(CURLcode result, const Opening& opening,
                                                   long timeoutMs) {
    if (opening.outOfMemory)
        return L"the library ran out of memory";
    if (!opening.problem.empty())
        return opening.problem;
    CURL* c = curl.get();
    if (std::wstring refused = proxyCredentialsProblem(c); !refused.empty())
        return refused;
    long proxyAnswer = 0;
    curl_easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &proxyAnswer);
    if (proxyAnswer >= 300)
        return L"the proxy refused a tunnel to port " + std::to_wstring(opening.port) + L": " +
               statusOf(opening.proxyStatus, proxyAnswer);
    if (result == CURLE_OPERATION_TIMEDOUT)
        return connectMs < timeoutMs
                   ? noConnectionInTime(result, detail)
                   : L"the gateway or the proxy took too long: the time ran out before the "
                     L"connection stood";
    if (std::wstring unconnected = connectionProblem(result, detail); !unconnected.empty())
        return unconnected;
    return L"no connection: " + why(result, detail);
}

// Whether the socket is ready for events (or ended, or failed: the next call says which) by
// until; waits on it, without spinning.
bool StreamConnection::Handle::ready(short events, ULONGLONG until) const {
    for (;;) {
        ULONGLONG now = GetTickCount64();
        int waitMs = now >= until ? 0 : static_cast<int>(std::min<ULONGLONG>(until - now, INT_MAX));
        WSAPOLLFD watched{socket, events, 0};
        if (WSAPoll(&watched, 1, waitMs) != 0)
            return true;
        if (waitMs == 0)
            return false;
    }
}

// Whether the socket has something to read by until, or wake was set first.
StreamConnection::Handle::Waited StreamConnection::Handle::readableOrWoken(ULONGLONG until,
                                                                           HANDLE wake) {
    win::Handle socketEvent(WSACreateEvent());
    if (!socketEvent || WSAEventSelect(socket, socketEvent.get(), FD_READ | FD_CLOSE) != 0)
        return ready(POLLRDNORM, until) ? Waited::readable : Waited::timedOut;
    // What came before the selection is looked at once: the event tells of what comes after.
    Waited waited = ready(POLLRDNORM, 0) ? Waited::readable : Waited::timedOut;
    const HANDLE events[] = {socketEvent.get(), wake};
    while (waited == Waited::timedOut) {
        ULONGLONG now = GetTickCount64();
        if (now >= until)
            break;
        DWORD waitMs = static_cast<DWORD>(std::min<ULONGLONG>(until - now, INFINITE - 1));
        DWORD which = WSAWaitForMultipleEvents(2, events, FALSE, waitMs, FALSE);
        if (which == WSA_WAIT_EVENT_0)
            waited = Waited::readable;
        else if (which == WSA_WAIT_EVENT_0 + 1)
            waited = Waited::woken;
        else if (which == WSA_WAIT_FAILED)
            waited = Waited::readable; // the receive says what there is
    }
    WSAEventSelect(socket, nullptr, 0);
    return waited;
}

// Whether the other end reset the connection (rather than closing it).
bool StreamConnection::Handle::wasReset() const {
    long error = 0;
    if (curl_easy_getinfo(curl.get(), CURLINFO_OS_ERRNO, &error) == CURLE_OK &&
        (error == WSAECONNRESET || error == WSAECONNABORTED))
        return true;
    WSAPOLLFD watched{socket, POLLRDNORM, 0};
    return WSAPoll(&watched, 1, 0) > 0 && (watched.revents & POLLERR);
}

// Why the connection ended when libcurl's receive or send said result.
std::wstring StreamConnection::Handle::endOf(CURLcode result) const {
    if (wasReset())
        return L"the gateway reset the connection";
    // A TLS connection's end reads as a receive error with no words of libcurl's (above).
    if (result == CURLE_OK || (result == CURLE_RECV_ERROR && !*detail))
        return L"the gateway closed the connection";
    return L"the connection failed: " + why(result, detail);
}

// Why a send failed. (libcurl's TLS send says that it timed out only in its words: its result
// is a send error.)
std::wstring StreamConnection::Handle::sendProblem(CURLcode result, ULONGLONG deadline) const {
    if (!wasReset() && GetTickCount64() >= deadline)
        return L"the gateway did not take what was sent in time";
    return endOf(result);
}

// libcurl's TLS send waits by itself for the socket: that wait ends at the deadline.
void StreamConnection::Handle::boundTlsWaits(ULONGLONG deadline) {
    ULONGLONG sinceOpening = deadline > openedFrom ? deadline - openedFrom : 1;
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::min<ULONGLONG>(sinceOpening, LONG_MAX)));
}

// Takes what libcurl has into into (at most mostAtOnce bytes), without waiting.
StreamConnection::Handle::Taken StreamConnection::Handle::take(std::string& into) {
    size_t total = 0;
    mayHoldMore = false;
    char buffer[16 * 1024];
    while (total < mostAtOnce) {
        size_t got = 0;
        *detail = '\0';
        CURLcode result = curl_easy_recv(curl.get(), buffer, sizeof buffer, &got);
        if (result == CURLE_AGAIN)
            return total ? Taken::some : Taken::none;
        if (result != CURLE_OK || got == 0) {
            endSeen = true;
            endProblem = endOf(result);
            return total ? Taken::some : Taken::ended;
        }
        into.append(buffer, got);
        total += got;
    }
    // Over TLS, libcurl may have decrypted more than it handed over: the socket would not say.
    mayHoldMore = true;
    return Taken::some;
}

StreamConnection::StreamConnection(const Proxy& proxy, std::vector<std::string> caCertificates)
    : handle_(std::make_unique<Handle>(proxy)) {
    handle_->cas = std::move(caCertificates);
}

StreamConnection::~StreamConnection() = default;

bool StreamConnection::open(const StreamAddress& address, ULONGLONG deadline) {
    Handle& h = *handle_;
    if (h.opened)
        return h.fail(L"the connection was opened already");
    h.opened = true;
    ULONGLONG now = GetTickCount64();
    if (deadline < now + 1)
        return h.fail(L"the time ran out before the connection was opened");
    const long timeoutMs = static_cast<long>(std::min<ULONGLONG>(deadline - now, LONG_MAX));
    Opening opening{.cas = h.cas,
                    .host = certificateHost(address.host),
                    .port = address.port,
                    .tls = address.tls};
    if (!h.setUp(address, timeoutMs, opening))
        return h.fail(L"the connection cannot start");
    CURL* c = h.curl.get();
    opening.curl = c;
    h.tls = address.tls;
    h.openedFrom = GetTickCount64();
    CURLcode result = curl_easy_perform(c);
    // Nothing of the opening stays in the handle.
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, nullptr);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, nullptr);
    if (result != CURLE_OK)
        return h.fail(h.openProblem(result, opening, timeoutMs));
    if (curl_easy_getinfo(c, CURLINFO_ACTIVESOCKET, &h.socket) != CURLE_OK ||
        h.socket == CURL_SOCKET_BAD)
        return h.fail(L"the connection has no socket");
    return true;
}

bool StreamConnection::send(std::string_view bytes, ULONGLONG deadline) {
    Handle& h = *handle_;
    if (!h.usable())
        return false;
    for (size_t done = 0; done < bytes.size();) {
        if (GetTickCount64() >= deadline)
            return h.fail(L"the gateway did not take what was sent in time");
        if (h.tls)
            h.boundTlsWaits(deadline);
        size_t sent = 0;
        *h.detail = '\0';
        CURLcode result =
            curl_easy_send(h.curl.get(), bytes.data() + done, bytes.size() - done, &sent);
        if (result == CURLE_AGAIN)
            h.ready(POLLWRNORM, deadline);
        else if (result != CURLE_OK)
            return h.fail(h.sendProblem(result, deadline));
        done += sent;
    }
    return true;
}

bool StreamConnection::waitReadable(ULONGLONG until, HANDLE wake) {
    Handle& h = *handle_;
    if (!h.usable() || h.mayHoldMore || h.endSeen)
        return true; // receive says what there is
    if (!wake)
        return h.ready(POLLRDNORM, until);
    return h.readableOrWoken(until, wake) == Handle::Waited::readable;
}

bool StreamConnection::receive(std::string& into, ULONGLONG deadline) {
    Handle& h = *handle_;
    if (!h.usable())
        return false;
    for (;;) {
        if (h.endSeen)
            return h.fail(h.endProblem);
        Handle::Taken taken = h.take(into);
        if (taken == Handle::Taken::some)
            return true;
        if (taken == Handle::Taken::none &&
            (GetTickCount64() >= deadline || !h.ready(POLLRDNORM, deadline)))
            return h.fail(L"nothing came from the gateway in time");
    }
}

bool StreamConnection::receiveAvailable(std::string& into) {
    Handle& h = *handle_;
    if (!h.usable())
        return false;
    // What came with the end is handed over now, the end at the next call.
    if (h.endSeen || h.take(into) == Handle::Taken::ended)
        return h.fail(h.endProblem);
    return true;
}

bool StreamConnection::isOpen() const {
    return handle_->usable();
}

const std::wstring& StreamConnection::problem() const {
    return handle_->problem;
}

} // namespace telvora
