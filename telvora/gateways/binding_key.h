// What an SMPP bind was made with: the gateway's address and the CAs trusted for it, the
// login, and the proxy it went through. A later transaction takes a kept bind only when its own
// key is the same. The PIN and the proxy's password are kept as salted digests only.
#pragma once

#include "telvora/http/stream_connection.h"
#include "telvora/proxy.h"
#include "telvora/smpp/login.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telvora {

// SHA-256 of a salt of the process's own and the secret: equal secrets give equal digests, and
// the secret cannot be read back. Nothing when the system could not make it.
using SecretDigest = std::optional<std::array<std::uint8_t, 32>>;
SecretDigest digestOf(std::string_view secret);

struct BindingKey {
    StreamAddress address;
    std::vector<std::string> cas;
    std::string systemId, systemType;
    SecretDigest pin;
    bool proxyUsed = false;
    std::string proxyHost;
    uint16_t proxyPort = 0;
    bool proxyAuthorized = false;
    std::string proxyUser;
    SecretDigest proxyPassword;

    // The gateway's address as About names it: "smpps://host:port as acme01".
    std::wstring shown() const;
};

BindingKey bindingKey(const StreamAddress& address, const std::vector<std::string>& cas,
                      const smpp::Login& login, const Proxy& proxy);

// Every part the same; a digest that could not be made matches nothing.
bool sameBinding(const BindingKey& a, const BindingKey& b);

} // namespace telvora
