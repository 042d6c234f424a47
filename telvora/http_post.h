// One HTTP POST through WinHTTP, directly or through a proxy, with time-outs, in the steps
// that a transaction's stages follow.
#pragma once

#include "telvora/proxy.h"

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace telvora {

struct HttpRequest {
    std::wstring url;
    std::wstring headers; // "Name: value" lines, each ending in CR LF; may hold secrets
    std::string body;

    HttpRequest() = default;
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;
    ~HttpRequest(); // wipes the headers
};

struct HttpAnswer {
    DWORD status = 0;
    std::string body; // its start: enough for a gateway's one-line answer
};

// The steps of the exchange, as they happen.
struct HttpSteps {
    std::function<void()> connected; // the connection stands and the request's head is out
    std::function<void()> answered;  // the answer's status line and headers have come back
};

// Nothing when the exchange fails before an answer: no connection, a time-out, a reset.
std::optional<HttpAnswer> post(const HttpRequest& request, const Proxy& proxy,
                               const HttpSteps& steps);

} // namespace telvora
