// The library's own configuration: TELVORA.ini beside TELVORA.dll.
//   [gateway]
//   url = http://sms.example.net:13013/cgi-bin/sendsms
#pragma once

#include <string>
#include <string_view>

namespace telvora {

struct Configuration {
    std::wstring gatewayUrl; // empty: the embedded gateway
    std::wstring problem;    // what is wrong with the file; empty when nothing is
};

// Reads TELVORA.ini from the library's own folder; no file is an empty configuration.
Configuration readConfiguration();

// The configuration that a file's bytes (UTF-8 or ASCII) describe.
Configuration parseConfiguration(std::string_view text);

} // namespace telvora
