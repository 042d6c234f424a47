// The credentials that a gateway's address may hold. They belong in the request's headers,
// where the programs' own number and PIN go, never in an address, which proxies and servers
// log: TELVORA.ini's url is refused when it holds any (configuration.cpp), and a text of the
// file that a problem quotes shows them hidden.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace telvora {

// Whether a query's name says that its value is a user name, a password, a PIN or the like
// ("username", "Password", "pass%77ord", "api_key", "pin"): letters in either case,
// percent-escapes read, other characters left aside.
bool namesCredential(std::wstring_view name);

// The first name of a query (or of a fragment: "name=value" pairs apart by "&" or ";") that
// names a credential, as written; nothing when none does.
std::optional<std::wstring> credentialName(std::wstring_view query);

// The text with what it may hold of credentials, read as an address, replaced by "***": all
// between "://" and the last "@" (an address that cannot be read may have a "/", "?" or "#" in
// its password), and the value of each pair after the "?" or "#" whose name names a
// credential.
std::wstring withCredentialsHidden(std::wstring_view text);

} // namespace telvora
