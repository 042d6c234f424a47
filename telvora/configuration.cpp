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
#include "telvora/smpp/fields.h"
#include "telvora/smpp/session.h"
#include "win/text.h"
#include "win/unique_handle.h"

#include <windows.h>
#include <wincrypt.h>

#include <optional>
#include <set>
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

bool startsWith(const std::wstring& text, std::wstring_view prefix) {
    return text.size() >= prefix.size() &&
           _wcsnicmp(text.c_str(), prefix.data(), prefix.size()) == 0;
}

// What an SMPP gateway's address may not hold: it names a server and a port, nothing else.
std::wstring smppUrlProblem(const Url& parts) {
    if (parts.port.empty() || parts.port.find_first_not_of('0') == std::string::npos)
        return L"url names no port: an SMPP gateway's address is smpp://host:port or "
               L"smpps://host:port";
    if (parts.path != "/" || !parts.query.empty() || !parts.fragment.empty())
        return L"url of an SMPP gateway names its server and port only: smpp://host:port";
    return L"";
}

// Empty when the address is one a send can go to. Read by the same parser that connects.
std::wstring urlProblem(const std::wstring& url, std::string_view utf8) {
    if (!startsWith(url, L"http://") && !startsWith(url, L"https://") && !isSmppUrl(url)) {
        // A character that does not show (a no-break space after the "=") is named.
        std::wstring first = shownText(url.substr(0, 1));
        return L"url must start with http://, https://, smpp:// or smpps://" +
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
    return isSmppUrl(url) ? smppUrlProblem(*parts) : L"";
}

// Why an SMPP login's value cannot go in its field (the login's C-octet strings hold ASCII
// text, and each has its longest size); empty when it can.
std::wstring smppTextProblem(std::string_view value, const smpp::CStringField& field) {
    if (value.empty())
        return L"is empty";
    for (char c : value)
        if (c < 0x20 || c > 0x7e)
            return L"must be ASCII text";
    if (value.size() >= field.size)
        return L"is " + std::to_wstring(value.size()) + L" characters; SMPP allows " +
               std::to_wstring(field.size - 1);
    return L"";
}

// The window: a whole number of requests in flight, 1 to Session::mostInFlight.
std::optional<size_t> windowOf(std::string_view value) {
    if (value.empty() || value.size() > 3 || value.find_first_not_of("0123456789") != value.npos)
        return std::nullopt;
    size_t window = std::stoul(std::string(value));
    if (window < 1 || window > smpp::Session::mostInFlight)
        return std::nullopt;
    return window;
}

// The minutes a bind stays after a transaction: a whole number, 0 to the longest.
std::optional<size_t> stayBoundOf(std::string_view value) {
    if (value.empty() || value.size() > 4 || value.find_first_not_of("0123456789") != value.npos)
        return std::nullopt;
    size_t minutes = std::stoul(std::string(value));
    if (minutes > SmppSettings::longestStayBoundMinutes)
        return std::nullopt;
    return minutes;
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
        if (hasSettings_ && !urlSeen_)
            return atLine(gatewayLine_, L"[gateway] names no url");
        if (smppLine_ != 0 && !isSmppUrl(config_.gatewayUrl))
            return atLine(smppLine_, smppKey_ + L" belongs to an SMPP gateway: its url starts "
                                                L"with smpp:// or smpps://");
        return L"";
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
        for (auto [name, field] : {std::pair{"system-id", &config_.smpp.systemId},
                                   std::pair{"system-type", &config_.smpp.systemType}})
            if (sameWord(key, name))
                return smppText(name, value, *field, number);
        if (sameWord(key, "window"))
            return window(value, number);
        if (sameWord(key, "stay-bound"))
            return stayBound(value, number);
        return L"unknown setting \"" + shown(key) + L"\"";
    }

    // A setting that only an SMPP gateway takes: once each, and its line remembered in case
    // the url is not an SMPP one.
    std::wstring smppSetting(std::string_view key, size_t number) {
        std::wstring name = widened(key);
        if (!smppKeysSeen_.insert(name).second)
            return name + L" is given twice";
        if (smppLine_ == 0) {
            smppLine_ = number;
            smppKey_ = name;
        }
        return {};
    }

    std::wstring smppText(std::string_view key, std::string_view value, std::string& into,
                          size_t number) {
        if (std::wstring problem = smppSetting(key, number); !problem.empty())
            return problem;
        const smpp::CStringField& field =
            key == "system-id" ? smpp::field::systemId : smpp::field::systemType;
        if (std::wstring problem = smppTextProblem(value, field); !problem.empty())
            return widened(key) + L" " + problem;
        into = value;
        return {};
    }

    std::wstring window(std::string_view value, size_t number) {
        if (std::wstring problem = smppSetting("window", number); !problem.empty())
            return problem;
        auto window = windowOf(value);
        if (!window)
            return L"window must be a whole number from 1 to " +
                   std::to_wstring(smpp::Session::mostInFlight) + L"; it is " + shown(value);
        config_.smpp.window = *window;
        return {};
    }

    std::wstring stayBound(std::string_view value, size_t number) {
        if (std::wstring problem = smppSetting("stay-bound", number); !problem.empty())
            return problem;
        auto minutes = stayBoundOf(value);
        if (!minutes)
            return L"stay-bound must be a whole number of minutes from 0 to " +
                   std::to_wstring(SmppSettings::longestStayBoundMinutes) + L"; it is " +
                   shown(value);
        config_.smpp.stayBoundMinutes = *minutes;
        return {};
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
    std::set<std::wstring> smppKeysSeen_;
    size_t smppLine_ = 0; // the first setting of an SMPP gateway's
    std::wstring smppKey_;
};

} // namespace

bool isSmppUrl(const std::wstring& url) {
    return startsWith(url, L"smpp://") || startsWith(url, L"smpps://");
}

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
