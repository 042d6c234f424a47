// A small, strict reader: a line that is neither blank, a comment (";" or "#"), a [section]
// nor key=value is an error, and so are a section other than [gateway], a setting outside it,
// a setting of [gateway] that we do not know, and a [gateway] with settings but no url. Each
// would otherwise quietly leave the messages in the embedded gateway while the user believes
// they go out: a misspelt "url", "[gatway]", a url above the section. Problems name the
// line, so that the about display can say exactly what to fix.
#include "telvora/configuration.h"
#include "telvora/http/url.h"
#include "win/text.h"
#include "win/unique_handle.h"

#include <windows.h>
#include <wincrypt.h>

#include <vector>

namespace telvora {
namespace {

constexpr DWORD largestFile = 64 * 1024;

// A file's bytes, or nothing (and the system's error) when it cannot be read.
bool readFile(const std::wstring& path, std::string& bytes, DWORD& error) {
    win::Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        error = GetLastError();
        return false;
    }
    bytes.assign(largestFile + 1, '\0');
    DWORD read = 0;
    BOOL ok = ReadFile(file.get(), bytes.data(), largestFile + 1, &read, nullptr);
    error = ok ? 0 : GetLastError();
    bytes.resize(ok ? read : 0);
    return ok;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool sameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && _strnicmp(a.data(), b.data(), a.size()) == 0;
}

std::wstring widened(std::string_view utf8) {
    return win::utf16FromCodePage(CP_UTF8, utf8, MB_ERR_INVALID_CHARS);
}

std::wstring atLine(size_t line, const std::wstring& what) {
    return L"TELVORA.ini, line " + std::to_wstring(line) + L": " + what;
}

// Empty when the address is one a send can go to. Read by the same parser that connects.
std::wstring urlProblem(const std::wstring& url, std::string_view utf8) {
    if (_wcsnicmp(url.c_str(), L"http://", 7) != 0 && _wcsnicmp(url.c_str(), L"https://", 8) != 0)
        return L"url must start with http:// or https://";
    // The parser would take "http:///b" as the server b; an address names its server at once.
    size_t server = url.find(L"://") + 3;
    if (server >= url.size() || url[server] == L'/' || url[server] == L'?' || url[server] == L'#')
        return L"url names no server";
    auto parts = parseUrl(std::string(utf8));
    if (!parts)
        return L"url is not an address: " + url;
    if (parts->host.empty())
        return L"url names no server";
    // Credentials travel in headers only, never in an address that logs keep.
    if (parts->credentials)
        return L"url must not hold a user name or password";
    return L"";
}

bool isAbsolute(const std::wstring& path) {
    return (path.size() >= 2 && path[1] == L':') || path.starts_with(L"\\") ||
           path.starts_with(L"/");
}

bool isCertificate(const std::string& der) {
    win::Certificate certificate(
        CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                     static_cast<DWORD>(der.size())));
    return certificate.get() != nullptr;
}

// One PEM block's certificate, as DER; empty when it holds none.
std::string certificateOfBlock(std::string_view block) {
    DWORD size = 0;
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

// The certificates of a DER file (one) or a PEM file (each of its blocks), as DER; empty when
// the bytes hold none, or a PEM block that is not a certificate (a bundle is used whole or
// not at all).
std::vector<std::string> certificatesOf(const std::string& bytes) {
    constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----";
    constexpr std::string_view end = "-----END CERTIFICATE-----";
    if (bytes.find(begin) == std::string::npos)
        return isCertificate(bytes) ? std::vector<std::string>{bytes} : std::vector<std::string>{};
    std::vector<std::string> certificates;
    for (size_t at = bytes.find(begin); at != std::string::npos; at = bytes.find(begin, at)) {
        size_t stop = bytes.find(end, at);
        if (stop == std::string::npos)
            return {};
        stop += end.size();
        std::string der = certificateOfBlock(std::string_view(bytes).substr(at, stop - at));
        if (der.empty())
            return {};
        certificates.push_back(std::move(der));
        at = stop;
    }
    return certificates;
}

} // namespace

Configuration parseConfiguration(std::string_view text) {
    Configuration config;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    bool inGateway = false;
    size_t gatewayLine = 0; // the first [gateway]
    bool hasSettings = false;
    bool urlSeen = false;
    bool caSeen = false;
    size_t number = 0;
    while (!text.empty()) {
        ++number;
        size_t end = text.find('\n');
        std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']') {
                config.problem = atLine(number, L"a section name must end with ]");
                return config;
            }
            std::string_view section = trimmed(line.substr(1, line.size() - 2));
            if (!sameWord(section, "gateway")) {
                config.problem = atLine(number, L"unknown section [" + widened(section) +
                                                    L"]: the settings belong in [gateway]");
                return config;
            }
            inGateway = true;
            if (gatewayLine == 0)
                gatewayLine = number;
            continue;
        }
        size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            config.problem = atLine(number, L"expected key = value");
            return config;
        }
        std::string_view key = trimmed(line.substr(0, equals));
        std::string_view value = trimmed(line.substr(equals + 1));
        if (!inGateway) {
            config.problem = atLine(number, L"\"" + widened(key) +
                                                L"\" is outside a section: put it below [gateway]");
            return config;
        }
        hasSettings = true;
        if (sameWord(key, "ca")) {
            if (caSeen) {
                config.problem = atLine(number, L"ca is given twice");
                return config;
            }
            caSeen = true;
            config.caFile = widened(value);
            config.caLine = number;
            if (config.caFile.empty()) {
                config.problem =
                    atLine(number, value.empty() ? L"ca is empty" : L"ca is not UTF-8 text");
                return config;
            }
            continue;
        }
        if (!sameWord(key, "url")) {
            config.problem = atLine(number, L"unknown setting \"" + widened(key) + L"\"");
            return config;
        }
        if (urlSeen) {
            config.problem = atLine(number, L"url is given twice");
            return config;
        }
        urlSeen = true;
        if (value.empty()) {
            config.problem = atLine(number, L"url is empty");
            return config;
        }
        std::wstring url = widened(value);
        if (url.empty()) {
            config.problem = atLine(number, L"url is not UTF-8 text");
            return config;
        }
        if (std::wstring problem = urlProblem(url, value); !problem.empty()) {
            config.problem = atLine(number, problem);
            return config;
        }
        config.gatewayUrl = url;
    }
    if (hasSettings && !urlSeen)
        config.problem = atLine(gatewayLine, L"[gateway] names no url");
    return config;
}

Configuration readConfiguration(const std::wstring& folder) {
    if (folder.empty())
        return {.problem = L"the library's folder is unknown"};

    std::string bytes;
    DWORD error = 0;
    if (!readFile(folder + L"TELVORA.ini", bytes, error)) {
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {};
        return {.problem = L"TELVORA.ini cannot be read (error " + std::to_wstring(error) + L")"};
    }
    if (bytes.size() > largestFile)
        return {.problem = L"TELVORA.ini is too big to be a configuration"};
    Configuration config = parseConfiguration(bytes);
    if (!config.problem.empty() || config.caFile.empty())
        return config;

    // A CA that cannot be used is a fault of the file like any other: no send goes out
    // trusting something else instead.
    std::wstring path = isAbsolute(config.caFile) ? config.caFile : folder + config.caFile;
    std::string ca;
    if (!readFile(path, ca, error)) {
        config.problem =
            atLine(config.caLine, L"the ca file " + config.caFile + L" cannot be read (error " +
                                      std::to_wstring(error) + L")");
    } else if (ca.size() > largestFile || (config.caCertificates = certificatesOf(ca)).empty()) {
        config.problem =
            atLine(config.caLine, L"the ca file " + config.caFile + L" holds no certificate");
    }
    return config;
}

} // namespace telvora
