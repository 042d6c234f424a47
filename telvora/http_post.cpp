// Time-outs: resolving, connecting, sending and waiting for the answer each have their own,
// and together they stay under 30 s, so that a dead gateway or proxy fails the transaction
// in time instead of leaving the caller's buttons locked.
//
// Proxy authorization: for http, our own Proxy-Authorization header on the one request, so
// that the proxy never has to ask (a proxy that answers 407 and closes while the body is
// still on its way makes the client see a reset instead of the answer, and WinHTTP would then
// send the whole request again). For https the request travels inside a tunnel to the gateway
// (CONNECT), where a header of ours would reach the gateway: WinHTTP answers the proxy's
// challenge of the CONNECT itself, with the credentials set on the request.
//
// Redirects are not followed: the credentials in the headers go to the address configured,
// never to one that an answer names.
#include "telvora/http_post.h"
#include "telvora/base64.h"
#include "telvora/secret.h"

#include <winhttp.h>

namespace telvora {
namespace {

constexpr int resolveMs = 4000;
constexpr int connectMs = 8000;
constexpr int sendMs = 6000;
constexpr int answerMs = 10000;
constexpr size_t largestAnswer = 4096;

class Handle {
  public:
    explicit Handle(HINTERNET h = nullptr) : h_(h) {}
    ~Handle() {
        if (h_)
            WinHttpCloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HINTERNET get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

  private:
    HINTERNET h_;
};

std::wstring widened(const std::string& text) {
    if (text.empty())
        return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

struct Target {
    std::wstring host, path;
    INTERNET_PORT port = 0;
    bool secure = false;
};

std::optional<Target> crack(const std::wstring& url) {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
        static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
        return std::nullopt;
    Target target;
    target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    target.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    target.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (target.path.empty())
        target.path = L"/";
    target.port = parts.nPort;
    target.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    return target;
}

bool writeAll(HINTERNET request, const std::string& body) {
    size_t done = 0;
    while (done < body.size()) {
        DWORD wrote = 0;
        if (!WinHttpWriteData(request, body.data() + done, static_cast<DWORD>(body.size() - done),
                              &wrote) ||
            wrote == 0)
            return false;
        done += wrote;
    }
    return true;
}

std::string readAnswer(HINTERNET request) {
    std::string body;
    char chunk[1024];
    DWORD got = 0;
    while (body.size() < largestAnswer && WinHttpReadData(request, chunk, sizeof chunk, &got) &&
           got > 0)
        body.append(chunk, got);
    if (body.size() > largestAnswer)
        body.resize(largestAnswer);
    return body;
}

} // namespace

HttpRequest::~HttpRequest() {
    wipe(headers);
}

std::optional<HttpAnswer> post(const HttpRequest& http, const Proxy& proxy,
                               const HttpSteps& steps) {
    auto target = crack(http.url);
    if (!target)
        return std::nullopt;
    std::wstring proxyName = widened(proxy.host + ":" + std::to_string(proxy.port));
    Handle session(WinHttpOpen(
        L"TELVORA", proxy.used ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_NO_PROXY,
        proxy.used ? proxyName.c_str() : WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session || !WinHttpSetTimeouts(session.get(), resolveMs, connectMs, sendMs, answerMs))
        return std::nullopt;
    Handle connection(WinHttpConnect(session.get(), target->host.c_str(), target->port, 0));
    if (!connection)
        return std::nullopt;
    Handle request(WinHttpOpenRequest(connection.get(), L"POST", target->path.c_str(), nullptr,
                                      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                      target->secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request)
        return std::nullopt;
    // Waiting for the answer's head has a time-out of its own (Wine's WinHTTP waits forever
    // without it, whatever WinHttpSetTimeouts says).
    DWORD answerTimeout = answerMs;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &answerTimeout,
                     sizeof answerTimeout);
    DWORD noRedirects = WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &noRedirects,
                     sizeof noRedirects);

    std::wstring headers = http.headers;
    if (proxy.used && proxy.authorized) {
        if (target->secure) {
            std::wstring user = widened(proxy.user), password = widened(proxy.password);
            BOOL set = WinHttpSetCredentials(request.get(), WINHTTP_AUTH_TARGET_PROXY,
                                             WINHTTP_AUTH_SCHEME_BASIC, user.c_str(),
                                             password.c_str(), nullptr);
            wipe(password);
            if (!set)
                return std::nullopt;
        } else {
            std::string pair = proxy.user + ":" + proxy.password;
            std::string encoded = base64(pair);
            headers += L"Proxy-Authorization: Basic " + widened(encoded) + L"\r\n";
            wipe(pair);
            wipe(encoded);
        }
    }

    // The head alone first: it returns once the connection stands and the head is out.
    BOOL sent =
        WinHttpSendRequest(request.get(), headers.c_str(), static_cast<DWORD>(-1),
                           WINHTTP_NO_REQUEST_DATA, 0, static_cast<DWORD>(http.body.size()), 0);
    wipe(headers);
    if (!sent)
        return std::nullopt;
    if (steps.connected)
        steps.connected();
    if (!writeAll(request.get(), http.body) || !WinHttpReceiveResponse(request.get(), nullptr))
        return std::nullopt;
    if (steps.answered)
        steps.answered();

    HttpAnswer answer;
    DWORD size = sizeof answer.status;
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &answer.status, &size,
                             WINHTTP_NO_HEADER_INDEX))
        return std::nullopt;
    answer.body = readAnswer(request.get());
    return answer;
}

} // namespace telvora
