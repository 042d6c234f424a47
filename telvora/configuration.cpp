// A small, strict reader: a line that is neither blank, a comment (";" or "#"), a [section]
// nor key=value is an error, and so are a section other than [gateway], a setting outside it,
// a setting of [gateway] that we do not know, and a [gateway] with settings but no url. Each
// would otherwise quietly leave the messages in the embedded gateway while the user believes
// they go out: a misspelt "url", "[gatway]", a url above the section. Problems name the
// line, so that the about display can say exactly what to fix.
//
// The file is read as Windows editors save it (config_text.h). Texts of the file that a
// problem quotes show a no-break space and the like by name (shown_text.h), so that "url = "
// with a no-break space before the "=" does not read as a plain one.
#include "telvora/configuration.h"
#include "telvora/ca_file.h"
#include "telvora/config_text.h"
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

// A read through the file, line by line; each handler gives its line's problem, or nothing.
class IniReader {
  public:
    explicit IniReader(Configuration& config) : config_(config) {}

    std::wstring line(std::string_view line, size_t number) {
        if (line.empty() || line.front() == ';' || line.front() == '#')
            return {};
        if (line.front() == '[')
            return section(line, number);
        size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return L"expected key = value";
        return setting(trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)), number);
    }
    // What is wrong with the file as a whole once every line has been read.
    std::wstring end() const {
        return hasSettings_ && !urlSeen_ ? atLine(gatewayLine_, L"[gateway] names no url") : L"";
    }

  private:
    std::wstring section(std::string_view line, size_t number) {
        if (line.back() != ']')
            return L"a section name must end with ]";
        std::string_view section = trimmed(line.substr(1, line.size() - 2));
        if (!sameWord(section, "gateway"))
            return L"unknown section [" + shown(section) + L"]: the settings belong in [gateway]";
        inGateway_ = true;
        if (gatewayLine_ == 0)
            gatewayLine_ = number;
        return {};
    }

    std::wstring setting(std::string_view key, std::string_view value, size_t number) {
        if (!inGateway_)
            return L"\"" + shown(key) + L"\" is outside a section: put it below [gateway]";
        hasSettings_ = true;
        if (sameWord(key, "ca"))
            return ca(value, number);
        if (sameWord(key, "url"))
            return url(value);
        return L"unknown setting \"" + shown(key) + L"\"";
    }

    std::wstring ca(std::string_view value, size_t number) {
        if (caSeen_)
            return L"ca is given twice";
        caSeen_ = true;
        config_.caFile = widened(value);
        config_.caLine = number;
        if (config_.caFile.empty())
            return value.empty() ? L"ca is empty" : L"ca is not UTF-8 text";
        return {};
    }

    std::wstring url(std::string_view value) {
        if (urlSeen_)
            return L"url is given twice";
        urlSeen_ = true;
        if (value.empty())
            return L"url is empty";
        std::wstring url = widened(value);
        if (url.empty())
            return L"url is not UTF-8 text";
        if (std::wstring problem = urlProblem(url, value); !problem.empty())
            return problem;
        config_.gatewayUrl = url;
        return {};
    }

    Configuration& config_;
    bool inGateway_ = false;
    size_t gatewayLine_ = 0; // the first [gateway]
    bool hasSettings_ = false;
    bool urlSeen_ = false;
    bool caSeen_ = false;
};

} // namespace

Configuration parseConfiguration(std::string_view bytes) {
    Configuration config;
    const std::string decoded = textOf(bytes, config.problem);
    if (!config.problem.empty())
        return config;
    IniReader reader(config);
    std::string_view text = decoded;
    for (size_t number = 1; !text.empty(); ++number) {
        if (std::wstring problem = reader.line(trimmed(nextLine(text)), number); !problem.empty()) {
            config.problem = atLine(number, problem);
            return config;
        }
    }
    config.problem = reader.end();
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
    if (bytes.size() > largestConfigurationFile)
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
    } else if (ca.size() > largestConfigurationFile) {
        config.problem = atLine(config.caLine, caFile + L" holds no certificate");
    } else if ((config.caCertificates = certificatesOf(ca, caProblem)).empty()) {
        config.problem = atLine(config.caLine, caFile + L" " + caProblem);
    }
    return config;
}

} // namespace telvora
