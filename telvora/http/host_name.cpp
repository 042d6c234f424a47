// The host name check of a gateway's certificate, ours rather than the system's SSL policy,
// which (under Wine) lets "*.0.0.1" match the address 127.0.0.1 and never matches an IP
// address entry at all. The rules are RFC 6125's, as browsers and curl apply them; an address
// is matched more strictly than curl does, which also accepts it as the common name.
#include "telvora/http/host_name.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <string_view>

namespace telvora {
namespace {

// The address's bytes when host is an IPv4 or IPv6 address; nothing when it is a name.
std::optional<std::string> addressBytes(const std::wstring& host) {
    IN_ADDR v4{};
    if (InetPtonW(AF_INET, host.c_str(), &v4) == 1)
        return std::string(reinterpret_cast<const char*>(&v4), sizeof v4);
    IN6_ADDR v6{};
    if (InetPtonW(AF_INET6, host.c_str(), &v6) == 1)
        return std::string(reinterpret_cast<const char*>(&v6), sizeof v6);
    return std::nullopt;
}

std::wstring_view withoutFinalDot(std::wstring_view name) {
    if (!name.empty() && name.back() == L'.')
        name.remove_suffix(1);
    return name;
}

// Letters compared in either case; DNS names are ASCII.
bool sameName(std::wstring_view a, std::wstring_view b) {
    auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; };
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

bool dnsMatches(std::wstring_view pattern, std::wstring_view host) {
    pattern = withoutFinalDot(pattern);
    host = withoutFinalDot(host);
    if (pattern.empty() || host.empty())
        return false;
    if (!pattern.starts_with(L"*."))
        return sameName(pattern, host);           // a star elsewhere is a character no host has
    std::wstring_view parent = pattern.substr(1); // ".b.c"
    if (parent.find(L'.', 1) == std::wstring_view::npos)
        return false; // "*.c": too wide
    size_t firstDot = host.find(L'.');
    if (firstDot == 0 || firstDot == std::wstring_view::npos)
        return false;
    return sameName(host.substr(firstDot), parent);
}

} // namespace

bool namesHost(const CertificateNames& names, const std::wstring& host) {
    // "127.0.0.1." is that address too: no wildcard may match it.
    if (auto address = addressBytes(std::wstring(withoutFinalDot(host)))) {
        for (const std::string& entry : names.addresses)
            if (entry == *address)
                return true;
        return false;
    }
    // Not an address, but looks like one (an IPv6 address with a zone): no name matches it.
    if (host.find(L':') != std::wstring::npos)
        return false;
    for (const std::wstring& entry : names.dns)
        if (dnsMatches(entry, host))
            return true;
    if (names.dns.empty() && names.addresses.empty() && names.subject)
        return dnsMatches(*names.subject, host);
    return false;
}

} // namespace telvora
