// Whether a certificate is for the host that the gateway's address names, by the names the
// certificate gives (RFC 6125): an address is matched by an IP address entry only, a name by
// a DNS entry, with a wildcard only as a whole first label.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace telvora {

// The names a certificate is for, as read from it.
struct CertificateNames {
    std::vector<std::wstring> dns;       // the subject alternative name's DNS entries
    std::vector<std::string> addresses;  // its IP address entries: 4 or 16 bytes each
    std::optional<std::wstring> subject; // the subject's common name, when it has one
};

// host: the address's host, an IPv6 address without its brackets.
//  - An IPv4 or IPv6 address matches an IP address entry of the same bytes, and nothing else:
//    never a DNS entry, a wildcard or the common name.
//  - A name matches a DNS entry, letters in either case, a final dot left aside. "*.b.c"
//    matches "a.b.c" (one whole label for the star; two labels at least after it), never
//    "b.c" nor "x.a.b.c"; a star anywhere else ("f*.b.c") matches nothing.
//  - The common name counts, as a DNS entry would, only in a certificate whose alternative
//    name has no DNS and no IP address entry.
bool namesHost(const CertificateNames& names, const std::wstring& host);

} // namespace telvora
