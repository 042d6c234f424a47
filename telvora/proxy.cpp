#include "telvora/proxy.h"
#include "telvora/caller_text.h"
#include "telvora/secret.h"

#include <cstring>
#include <string_view>
#include <utility>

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
                                std::string_view password, std::wstring* problem) {
    // The server text is not repeated in the problem: a user may have typed a password into it.
    auto refuse = [&](const wchar_t* why) -> std::optional<Proxy> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    Proxy proxy;
    std::string_view text = trimmed(server);
    if (text.empty())
        return proxy;

    // Browsers show their proxy as an address: the scheme (the only one a proxy of ours
    // speaks) and a bare "/" after the port say nothing more than host:port.
    if (text.size() >= 7 && _strnicmp(text.data(), "http://", 7) == 0) {
        text.remove_prefix(7);
        if (text.ends_with('/'))
            text.remove_suffix(1);
    } else if (text.find("://") != std::string_view::npos) {
        return refuse(L"the proxy server must be an http:// proxy, written host:port");
    }
    if (text.find('@') != std::string_view::npos)
        return refuse(L"the proxy server must not hold a user name: Proxy Settings has fields "
                      L"for it");
    if (text.find('/') != std::string_view::npos)
        return refuse(L"the proxy server must be host:port, without a path");

    // The last colon separates the port, so that a bracketed IPv6 address keeps its own.
    size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return refuse(L"the proxy server must be host:port: it has no port");
    std::string_view host = text.substr(0, colon);
    auto port = parsePort(text.substr(colon + 1));
    if (!port)
        return refuse(L"the proxy server's port must be a number from 1 to 65535");
    if (!(isHostName(host) || isBracketedIPv6(host)))
        return refuse(L"the proxy server must be host:port: the host is not a name or address");

    proxy.used = true;
    proxy.host = host;
    proxy.port = *port;
    // A password without a user name authorizes nobody: it is ignored, like a blank pair.
    if (!trimmed(user).empty()) {
        // They go to the proxy as UTF-8: as the caller gave them, or not at all.
        for (auto [what, text] : {std::pair{L"the proxy user name", user},
                                  std::pair{L"the proxy password", password}}) {
            if (std::wstring why = callerTextProblem(what, text); !why.empty()) {
                if (problem)
                    *problem = why;
                return std::nullopt;
            }
        }
        proxy.authorized = true;
        proxy.user = user;
        proxy.password = password;
    }
    return proxy;
}

} // namespace telvora
