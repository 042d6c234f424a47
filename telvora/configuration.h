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
// empty configuration.
Configuration readConfiguration(const std::wstring& folder);

// The configuration that a file's bytes (UTF-8 or ASCII) describe.
Configuration parseConfiguration(std::string_view text);

} // namespace telvora
