// The proxy settings of a transaction, parsed from the three texts of TELVORA_SetProxy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace telvora {

struct Proxy {
    bool used = false; // false: connect directly
    std::string host;  // a name, an IPv4 address, or an IPv6 address in brackets
    uint16_t port = 0;
    bool authorized = false; // send the user name and password to the proxy
    std::string user;
    std::string password;

    Proxy() = default;
    Proxy(const Proxy&) = default;
    Proxy& operator=(const Proxy&) = default;
    ~Proxy();
};

// Nothing when the server text is malformed, and then problem (when given) says what is wrong,
// in words for the about display; an empty server text means no proxy. The server is
// host:port, or http://host:port as a browser's settings show it.
std::optional<Proxy> parseProxy(std::string_view server, std::string_view user,
                                std::string_view password, std::wstring* problem = nullptr);

} // namespace telvora
