// One HTTP POST through libcurl, directly or through an HTTP proxy (a tunnel for https), with
// one deadline for the whole exchange, in the steps that a transaction's stages follow.
#pragma once

#include "telvora/proxy.h"

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace telvora {

struct HttpRequest {
    std::string url;     // UTF-8
    std::string headers; // "Name: value" lines, each ending in CR LF; may hold secrets
    std::string body;
    std::vector<std::string> caCertificates; // https: the only CAs to trust (DER); none: the
                                             // system's roots
    ULONGLONG deadline = 0; // GetTickCount64() by which the exchange is over, whatever happens

    HttpRequest() = default;
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;
    ~HttpRequest(); // wipes the headers
};

struct HttpAnswer {
    long status = 0;
    std::string body; // the whole body, which is short for a gateway's answer
};

// The steps of the exchange, as they happen.
struct HttpSteps {
    std::function<void()> connected; // the connection stands (and the certificate passed)
    std::function<void()> answered;  // the answer's status line and headers have come back
};

// Nothing when the exchange fails before a whole answer is in: no connection, a certificate
// that fails the check, a proxy that refuses, the deadline, a cut or malformed answer. Then
// problem says what went wrong, in words for the about display.
std::optional<HttpAnswer> post(const HttpRequest& request, const Proxy& proxy,
                               const HttpSteps& steps, std::wstring& problem);

} // namespace telvora
