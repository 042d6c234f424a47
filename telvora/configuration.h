// The library's own configuration: TELVORA.ini beside TELVORA.dll.
//   [gateway]
//   url = https://sms.example.net/cgi-bin/sendsms
//   ca = gateway-ca.pem
// A file that exists asks for a real gateway: unless it is empty, all comments, or an
// untouched [gateway] section, it must name one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace telvora {

struct Configuration {
    std::wstring gatewayUrl; // empty: the embedded gateway
    std::wstring caFile;     // as written; empty: the system's trusted roots
    size_t caLine = 0;       // the line that names it
    // The CAs' certificates (DER), once readConfiguration has read the file: each certificate
    // of a PEM file (a bundle) is trusted as a root.
    std::vector<std::string> caCertificates;
    std::wstring problem; // what is wrong with the file; empty when nothing is
};

// Reads TELVORA.ini from folder (the library's own, ending in a backslash; empty when it is
// unknown), and the CA file that it names (PEM or DER, relative to that folder); no file is an
// empty configuration, unless a TELVORA.ini.txt stands in its place (a problem).
Configuration readConfiguration(const std::wstring& folder);

// The configuration that a file's bytes describe: UTF-8 (or ASCII), with or without byte order
// marks, or UTF-16 with one; lines ending in CR LF, LF or CR.
Configuration parseConfiguration(std::string_view bytes);

} // namespace telvora
