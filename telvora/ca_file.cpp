/*
 * Turns the bytes of a CA file into DER certificates, or into an empty list and a reason. Bytes
 * with no PEM header are tried as one DER certificate; otherwise each block in turn has its label
 * checked, its base64 decoded and the result parsed. The first block that fails ends the walk, and
 * the certificates gathered before it are dropped.
 */
#include "telvora/ca_file.h"
#include "telvora/http/certificate_owners.h"

#include <windows.h>
#include <wincrypt.h>

#include <string_view>

namespace telvora {
namespace {

// Tells only whether the bytes parse as an X.509 certificate; dates, signature and issuer are not
// looked at.
bool isCertificate(const std::string& der) {
    Certificate certificate(CertCreateCertificateContext(X509_ASN_ENCODING,
                                                         reinterpret_cast<const BYTE*>(der.data()),
                                                         static_cast<DWORD>(der.size())));
    return certificate.get() != nullptr;
}

// One PEM block's certificate, as DER; empty when it holds none.
std::string certificateOfBlock(std::string_view block) {
    DWORD size = 0;
    // Called without a buffer first, to learn the size to allocate for the second call.
    if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                              CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
        return {};
    std::string der(size, '\0');
    if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                              CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()), &size,
                              nullptr, nullptr))
        return {};
    der.resize(size);
    return isCertificate(der) ? der : std::string();
}

// The line (from 1) of a file that holds offset: CR LF, LF and a lone CR end a line.
size_t lineAt(std::string_view bytes, size_t offset) {
    size_t line = 1;
    for (size_t i = 0; i < offset && i < bytes.size(); ++i)
        if (bytes[i] == '\n' ||
            (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')))
            ++line;
    return line;
}

// A PEM block's label ("CERTIFICATE", "PRIVATE KEY") as a problem may quote it: the header's
// words only, never anything of the block's content.
std::wstring labelShown(std::string_view label) {
    // A label that is empty, longer than 40 or holds other characters may be content, so it is
    // called just "a block".
    bool plain = !label.empty() && label.size() <= 40;
    for (char c : label)
        plain = plain && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ');
    return plain ? L"a \"" + std::wstring(label.begin(), label.end()) + L"\" block" : L"a block";
}

} // namespace

std::vector<std::string> certificatesOf(const std::string& bytes, std::wstring& problem) {
    constexpr std::string_view begin = "-----BEGIN ";
    constexpr std::string_view dashes = "-----";
    const std::wstring none = L"holds no certificate";
    if (bytes.find(begin) == std::string::npos) {
        if (isCertificate(bytes))
            return {bytes};
        problem = none;
        return {};
    }
    std::vector<std::string> certificates;
    for (size_t at = bytes.find(begin); at != std::string::npos; at = bytes.find(begin, at)) {
        size_t labelAt = at + begin.size();
        size_t labelEnd = bytes.find(dashes, labelAt);
        size_t lineEnd = bytes.find_first_of("\r\n", labelAt);
        std::string_view label;
        // The closing dashes must come before the line ends, or the label stays empty and the
        // block is refused below. With no line break after it, lineEnd is npos, which is larger
        // than any offset.
        if (labelEnd != std::string::npos && labelEnd < lineEnd)
            label = std::string_view(bytes).substr(labelAt, labelEnd - labelAt);
        if (label != "CERTIFICATE") {
            problem = L"holds, at its line " + std::to_wstring(lineAt(bytes, at)) + L", " +
                      labelShown(label) + L", which is no certificate: a ca file holds " +
                      L"certificates only";
            return {};
        }
        constexpr std::string_view end = "-----END CERTIFICATE-----";
        size_t stop = bytes.find(end, at);
        if (stop == std::string::npos) {
            problem = none;
            return {};
        }
        stop += end.size();
        std::string der = certificateOfBlock(std::string_view(bytes).substr(at, stop - at));
        if (der.empty()) {
            problem = none;
            return {};
        }
        certificates.push_back(std::move(der));
        // The next search starts past the END line; from the old offset it would find this block
        // again.
        at = stop;
    }
    return certificates;
}

} // namespace telvora
