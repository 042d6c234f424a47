// The library's own configuration: TELVORA.ini beside TELVORA.dll.
//   [gateway]
//   url = https://sms.example.net/cgi-bin/sendsms
//   ca = gateway-ca.pem
// or an SMPP gateway:
//   url = smpps://smpp.example.net:3550
//   system-id = acme01     the login the provider gives; without it, the own number
//   system-type = ...      when the provider asks for one
//   window = 10            requests in flight at once, 1 to 100
//   stay-bound = 10        minutes the bind stays after a transaction, 0 to 1440
// A file that exists asks for a real gateway: unless it is empty, all comments, or an
// untouched [gateway] section, it must name one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace telvora {

// What an SMPP gateway takes beyond its address.
struct SmppSettings {
    static constexpr size_t defaultWindow = 10;
    static constexpr size_t defaultStayBoundMinutes = 10;
    static constexpr size_t longestStayBoundMinutes = 1440;

    std::string systemId; // empty: the own number as typed, without its blanks
    std::string systemType;
    size_t window = defaultWindow;
    // How long the bind stays after a transaction, listening; 0: unbound at once.
    size_t stayBoundMinutes = defaultStayBoundMinutes;
};

struct Configuration {
    std::wstring gatewayUrl; // empty: the embedded gateway
    std::wstring caFile;     // as written; empty: the system's trusted roots
    size_t caLine = 0;       // the line that names it
    // The CAs' certificates (DER), once readConfiguration has read the file: each certificate
    // of a PEM file (a bundle) is trusted as a root.
    std::vector<std::string> caCertificates;
    SmppSettings smpp;    // for an smpp:// or smpps:// url
    std::wstring problem; // what is wrong with the file; empty when nothing is
};

// Whether a url that the configuration took names an SMPP gateway (smpp:// or smpps://).
bool isSmppUrl(const std::wstring& url);

// Reads TELVORA.ini from folder (the library's own, ending in a backslash; empty when it is
// unknown), and the CA file that it names (PEM or DER, relative to that folder); no file is an
// empty configuration, unless a TELVORA.ini.txt stands in its place (a problem).
Configuration readConfiguration(const std::wstring& folder);

// The configuration that a file's bytes describe: UTF-8 (or ASCII), with or without byte order
// marks, or UTF-16 with one; lines ending in CR LF, LF or CR.
Configuration parseConfiguration(std::string_view bytes);

} // namespace telvora
