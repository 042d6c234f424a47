// A gateway's address as libcurl reads it: the parser that TELVORA.ini is checked with is the
// one that connects.
#pragma once

#include <optional>
#include <string>

namespace telvora {

struct Url {
    std::string scheme;       // "http" or "https", in lower case
    std::string host;         // UTF-8; an IPv6 address in its brackets
    bool credentials = false; // a user name or a password in the address
    std::string query;        // after the "?", as written; empty when there is none
    std::string fragment;     // after the "#", as written
};

// The parts of an address (UTF-8); nothing when it is not one. Throws std::bad_alloc when
// libcurl lacks the memory to read it.
std::optional<Url> parseUrl(const std::string& utf8);

} // namespace telvora
