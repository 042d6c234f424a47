#include "telvora/proxy.h"
#include "telvora/secret.h"

#include <string_view>

namespace telvora {
namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

bool isHostName(std::string_view host) {
    if (host.empty())
        return false;
    for (char c : host) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

bool isBracketedIPv6(std::string_view host) {
    if (host.size() < 4 || host.front() != '[' || host.back() != ']')
        return false;
    for (char c : host.substr(1, host.size() - 2)) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
                  c == ':' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

std::optional<uint16_t> parsePort(std::string_view text) {
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    uint32_t port = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        port = port * 10 + static_cast<uint32_t>(c - '0');
    }
    if (port == 0 || port > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(port);
}

} // namespace

Proxy::~Proxy() {
    wipe(password);
}

std::optional<Proxy> parseProxy(std::string_view server, std::string_view user,
                                std::string_view password) {
    Proxy proxy;
    std::string_view text = trimmed(server);
    if (text.empty())
        return proxy;

    // The last colon separates the port, so that a bracketed IPv6 address keeps its own.
    size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view host = text.substr(0, colon);
    auto port = parsePort(text.substr(colon + 1));
    if (!port || !(isHostName(host) || isBracketedIPv6(host)))
        return std::nullopt;

    proxy.used = true;
    proxy.host = host;
    proxy.port = *port;
    // A password without a user name authorizes nobody: it is ignored, like a blank pair.
    if (!trimmed(user).empty()) {
        proxy.authorized = true;
        proxy.user = user;
        proxy.password = password;
    }
    return proxy;
}

} // namespace telvora
