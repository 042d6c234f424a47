// A gateway's address as libcurl reads it: the parser that TELVORA.ini is checked with is the
// one that connects.
#pragma once

#include <optional>
#include <string>

namespace telvora {

struct Url {
    std::string scheme;       // "http", "https", "smpp" or "smpps", in lower case
    std::string host;         // UTF-8; an IPv6 address in its brackets
    bool credentials = false; // a user name or a password in the address
    std::string query;        // after the "?", as written; empty when there is none
    std::string fragment;     // after the "#", as written
    std::string port;         // its digits, as written; empty when there are none
    std::string path = "/";   // "/" when there is none
};

// The parts of an address (UTF-8); nothing when it is not one. Throws std::bad_alloc when
// libcurl lacks the memory to read it.
std::optional<Url> parseUrl(const std::string& utf8);

// The address (UTF-8) with an international host name ("bücher.example") in the ASCII form
// that DNS, the TLS server name and certificates use ("xn--bcher-kva.example"), converted as
// Windows converts it (IdnToAscii); an address whose host is ASCII as it is. Nothing when it
// is not an address, or its host name has no such form. Throws std::bad_alloc as parseUrl.
std::optional<std::string> asciiUrl(const std::string& utf8);

} // namespace telvora
