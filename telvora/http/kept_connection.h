// A kept connection to a gateway: HTTP POSTs through libcurl, directly or through an HTTP
// proxy (a tunnel for https), one after the other over one connection, each with the
// transaction's one deadline, in the steps that a transaction's stages follow.
#pragma once

#include "telvora/proxy.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace telvora {

struct HttpRequest {
    std::string url;     // UTF-8
    std::string headers; // "Name: value" lines, each ending in CR LF; may hold secrets
    std::string body;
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

// The steps of an exchange, as they happen.
struct HttpSteps {
    std::function<void()> connected; // the connection stands, the certificate passed: the
                                     // request goes (on a kept connection, at once)
    std::function<void()> answered;  // the answer's status line and headers have come back
};

// Why an exchange has no answer, and whether its request may have reached the gateway all the
// same.
struct HttpFailure {
    std::wstring problem; // in words for the about display
    // The request went out (its connection stood, its certificate passed, and it was being
    // sent) and no whole answer came back: the gateway may have taken it. False when the
    // request provably never left: no connection, a certificate that failed the check, a proxy
    // that refused the tunnel, the deadline before it went.
    bool mayHaveGone = false;
};

// A connection to one gateway through one proxy (or directly), kept from one request to the
// next: one TCP connection, one proxy tunnel (authorized once), one TLS handshake for as many
// requests as the gateway and the proxy keep it open. When they have closed it between two
// requests, the next request opens a new one. Nothing is ever sent twice: a request that went
// out on a kept connection and got no answer fails, it does not go again. The certificate is
// checked before the first byte of every request, on every connection. One thread at a time.
class KeptConnection {
  public:
    // caCertificates: for https, the only CAs to trust (DER); none: the system's roots.
    KeptConnection(const Proxy& proxy, std::vector<std::string> caCertificates);
    ~KeptConnection(); // closes the connection; wipes the proxy's credentials
    KeptConnection(const KeptConnection&) = delete;
    KeptConnection& operator=(const KeptConnection&) = delete;

    // The answer; nothing when the exchange fails before a whole answer is in: no connection,
    // a certificate that fails the check, a proxy that refuses, the deadline, a connection
    // closed without an answer, a cut or malformed answer. Then failure says why.
    std::optional<HttpAnswer> post(const HttpRequest& request, const HttpSteps& steps,
                                   HttpFailure& failure);

  private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

} // namespace telvora
