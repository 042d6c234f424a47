// A small, strict reader: a line that is neither blank, a comment (";" or "#"), a [section]
// nor key=value is an error, and so are a section other than [gateway], a setting outside it,
// a setting of [gateway] that we do not know, and a [gateway] with settings but no url. Each
// would otherwise quietly leave the messages in the embedded gateway while the user believes
// they go out: a misspelt "url", "[gatway]", a url above the section. Problems name the
// line, so that the about display can say exactly what to fix.
//
// The file is read as Windows editors save it: UTF-8 with or without a byte order mark (some
// write it twice), or UTF-16 with one, little or big endian (Notepad's "Unicode"); its lines
// may end in CR LF, LF or a lone CR (older Mac editors), mixed too. Texts of the file that a
// problem quotes show a no-break space and the like by name (shown_text.h), so that "url = "
// with a no-break space before the "=" does not read as a plain one.
#include "telvora/configuration.h"
#include "telvora/http/url.h"
#include "telvora/http/url_secrets.h"
#include "telvora/http/certificate_owners.h"
#include "telvora/shown_text.h"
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
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

constexpr std::string_view utf8Bom = "\xEF\xBB\xBF";

// UTF-16 (after its byte order mark) as UTF-8; false when it is not UTF-16 text (an odd
// number of bytes, a lone surrogate).
bool utf8FromUtf16Bytes(std::string_view bytes, bool bigEndian, std::string& utf8) {
    if (bytes.size() % 2 != 0)
        return false;
    std::wstring wide(bytes.size() / 2, L'\0');
    for (size_t i = 0; i < wide.size(); ++i) {
        auto first = static_cast<unsigned char>(bytes[2 * i]);
        auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        wide[i] = static_cast<wchar_t>(bigEndian ? first << 8 | second : second << 8 | first);
    }
    // A valid text converts to something; only an empty one converts to nothing.
    utf8 = win::codePageFromUtf16(CP_UTF8, wide, WC_ERR_INVALID_CHARS);
    return wide.empty() || !utf8.empty();
}

// The file's text as 8-bit text (UTF-8, or ASCII with comments in any code page), without byte
// order marks; empty and a problem when it is no text that the reader can take.
std::string textOf(std::string_view bytes, std::wstring& problem) {
    std::string text;
    bool littleEndian = bytes.starts_with("\xFF\xFE");
    if (littleEndian || bytes.starts_with("\xFE\xFF")) {
        if (!utf8FromUtf16Bytes(bytes.substr(2), !littleEndian, text)) {
            problem = L"TELVORA.ini is not UTF-16 text, though it starts as such: save it as UTF-8";
            return {};
        }
    } else {
        text = bytes;
    }
    size_t marks = 0;
    while (std::string_view(text).substr(marks).starts_with(utf8Bom))
        marks += utf8Bom.size();
    text.erase(0, marks);
    // UTF-16 without a byte order mark, or no text at all: every line would be wrong.
    if (text.find('\0') != std::string::npos) {
        problem = L"TELVORA.ini is not a text that can be read (it holds NUL bytes): save it as "
                  L"UTF-8, or as UTF-16 with a byte order mark";
        return {};
    }
    return text;
}

bool sameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && _strnicmp(a.data(), b.data(), a.size()) == 0;
}

std::wstring widened(std::string_view utf8) {
    return win::utf16FromCodePage(CP_UTF8, utf8, MB_ERR_INVALID_CHARS);
}

// A text of the file as a problem quotes it: what it may hold of an address's credentials
// hidden (a url pasted where a key or a section belongs, say).
std::wstring shown(std::wstring_view text) {
    return shownText(withCredentialsHidden(text));
}
std::wstring shown(std::string_view utf8) {
    return shown(widened(utf8));
}

std::wstring atLine(size_t line, const std::wstring& what) {
    return L"TELVORA.ini, line " + std::to_wstring(line) + L": " + what;
}

// Empty when the address is one a send can go to. Read by the same parser that connects.
std::wstring urlProblem(const std::wstring& url, std::string_view utf8) {
    if (_wcsnicmp(url.c_str(), L"http://", 7) != 0 && _wcsnicmp(url.c_str(), L"https://", 8) != 0) {
        // A character that does not show (a no-break space after the "=") is named.
        std::wstring first = shownText(url.substr(0, 1));
        return L"url must start with http:// or https://" +
               (first.size() > 1 ? L"; it starts with " + first : L"");
    }
    // The parser would take "http:///b" as the server b; an address names its server at once.
    size_t server = url.find(L"://") + 3;
    if (server >= url.size() || url[server] == L'/' || url[server] == L'?' || url[server] == L'#')
        return L"url names no server";
    auto parts = parseUrl(std::string(utf8));
    if (!parts)
        return L"url is not an address: " + shown(utf8);
    if (parts->host.empty())
        return L"url names no server";
    // Credentials travel in headers only, never in an address that logs keep.
    const std::wstring theirPlace = L": the gateway's user name and password are the own number "
                                    L"and PIN typed in the program";
    if (parts->credentials)
        return L"url must not hold a user name or password" + theirPlace;
    for (const std::string* part : {&parts->query, &parts->fragment})
        if (auto name = credentialName(widened(*part)))
            return L"url must not hold a user name or password in its " +
                   std::wstring(part == &parts->query ? L"query" : L"part after the #") + L" (\"" +
                   shownText(*name) + L"=\")" + theirPlace;
    if (!asciiUrl(std::string(utf8)))
        return L"url names a server whose name is not a valid host name: " + shown(parts->host);
    return L"";
}

bool isAbsolute(const std::wstring& path) {
    return (path.size() >= 2 && path[1] == L':') || path.starts_with(L"\\") ||
           path.starts_with(L"/");
}

bool isCertificate(const std::string& der) {
    Certificate certificate(CertCreateCertificateContext(X509_ASN_ENCODING,
                                                         reinterpret_cast<const BYTE*>(der.data()),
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
    bool plain = !label.empty() && label.size() <= 40;
    for (char c : label)
        plain = plain && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ');
    return plain ? L"a \"" + std::wstring(label.begin(), label.end()) + L"\" block" : L"a block";
}

// The certificates of a DER file (one) or a PEM file (each of its blocks), as DER. A bundle is
// used whole or not at all: empty, and problem says why, when the bytes hold no certificate,
// one that cannot be read, or a block that is not a certificate (a private key copied in with
// it), which is named by its line and label alone.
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
        at = stop;
    }
    return certificates;
}

} // namespace

Configuration parseConfiguration(std::string_view bytes) {
    Configuration config;
    const std::string decoded = textOf(bytes, config.problem);
    if (!config.problem.empty())
        return config;
    std::string_view text = decoded;
    bool inGateway = false;
    size_t gatewayLine = 0; // the first [gateway]
    bool hasSettings = false;
    bool urlSeen = false;
    bool caSeen = false;
    size_t number = 0;
    while (!text.empty()) {
        ++number;
        // CR LF, LF or a lone CR ends the line.
        size_t end = text.find_first_of("\r\n");
        std::string_view line = trimmed(text.substr(0, end));
        size_t next = end == std::string_view::npos          ? text.size()
                      : text.substr(end).starts_with("\r\n") ? end + 2
                                                             : end + 1;
        text.remove_prefix(next);

        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']') {
                config.problem = atLine(number, L"a section name must end with ]");
                return config;
            }
            std::string_view section = trimmed(line.substr(1, line.size() - 2));
            if (!sameWord(section, "gateway")) {
                config.problem = atLine(number, L"unknown section [" + shown(section) +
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
            config.problem = atLine(number, L"\"" + shown(key) +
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
            config.problem = atLine(number, L"unknown setting \"" + shown(key) + L"\"");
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
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            return {.problem =
                        L"TELVORA.ini cannot be read (error " + std::to_wstring(error) + L")"};
        // Windows hides a known extension: a file saved as "TELVORA.ini" by Notepad is
        // TELVORA.ini.txt, and shows as TELVORA.ini. The user meant a configuration, so the
        // embedded gateway must not quietly take the messages instead.
        if (GetFileAttributesW((folder + L"TELVORA.ini.txt").c_str()) != INVALID_FILE_ATTRIBUTES)
            return {.problem = L"there is no TELVORA.ini, but a TELVORA.ini.txt (Windows hides "
                               L"the .txt): rename it to TELVORA.ini"};
        return {};
    }
    if (bytes.size() > largestFile)
        return {.problem = L"TELVORA.ini is too big to be a configuration"};
    Configuration config = parseConfiguration(bytes);
    if (!config.problem.empty() || config.caFile.empty())
        return config;

    // A CA that cannot be used is a fault of the file like any other: no send goes out
    // trusting something else instead.
    std::wstring path = isAbsolute(config.caFile) ? config.caFile : folder + config.caFile;
    const std::wstring caFile = L"the ca file " + shown(config.caFile);
    std::string ca;
    std::wstring caProblem;
    if (!readFile(path, ca, error)) {
        config.problem = atLine(config.caLine, caFile + L" cannot be read (error " +
                                                   std::to_wstring(error) + L")");
    } else if (ca.size() > largestFile) {
        config.problem = atLine(config.caLine, caFile + L" holds no certificate");
    } else if ((config.caCertificates = certificatesOf(ca, caProblem)).empty()) {
        config.problem = atLine(config.caLine, caFile + L" " + caProblem);
    }
    return config;
}

} // namespace telvora
