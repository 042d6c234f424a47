// The CA file that TELVORA.ini's `ca =` names: a DER certificate, or a PEM file of one or more
// (a bundle: an intermediate and its root, or several CAs), each trusted.
#pragma once

#include <string>
#include <vector>

namespace telvora {

// The certificates of a DER file (one) or a PEM file (each of its blocks), as DER. A bundle is
// used whole or not at all: empty, and problem says why, when the bytes hold no certificate,
// one that cannot be read, or a block that is not a certificate (a private key copied in with
// it), which is named by its line and label alone.
std::vector<std::string> certificatesOf(const std::string& bytes, std::wstring& problem);

} // namespace telvora
