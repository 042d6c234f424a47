// A small, strict reader: a line that is neither blank, a comment (";" or "#"), a [section]
// nor key=value is an error, and so is a setting of [gateway] that we do not know (a
// misspelt "url" would otherwise quietly leave the messages in the embedded gateway). Other
// sections are left alone. Problems name the line, so that the about display can say
// exactly what to fix.
#include "telvora/configuration.h"

#include <windows.h>
#include <winhttp.h>

#include <vector>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace telvora {
namespace {

constexpr DWORD largestFile = 64 * 1024;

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
    if (utf8.empty())
        return {};
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::wstring atLine(size_t line, const std::wstring& what) {
    return L"TELVORA.ini, line " + std::to_wstring(line) + L": " + what;
}

// Empty when the address is one a send can go to.
std::wstring urlProblem(const std::wstring& url) {
    if (_wcsnicmp(url.c_str(), L"http://", 7) != 0 && _wcsnicmp(url.c_str(), L"https://", 8) != 0)
        return L"url must start with http:// or https://";
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUserNameLength =
        parts.dwPasswordLength = parts.dwUrlPathLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
        return L"url is not an address: " + url;
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
        return L"url must start with http:// or https://";
    if (parts.dwHostNameLength == 0)
        return L"url names no server";
    // Credentials travel in headers only, never in an address that logs keep.
    if (parts.dwUserNameLength > 0 || parts.dwPasswordLength > 0)
        return L"url must not hold a user name or password";
    return {};
}

} // namespace

Configuration parseConfiguration(std::string_view text) {
    Configuration config;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::string_view section;
    bool urlSeen = false;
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
            section = trimmed(line.substr(1, line.size() - 2));
            continue;
        }
        size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            config.problem = atLine(number, L"expected key = value");
            return config;
        }
        if (!sameWord(section, "gateway"))
            continue;
        std::string_view key = trimmed(line.substr(0, equals));
        std::string_view value = trimmed(line.substr(equals + 1));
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
        if (std::wstring problem = urlProblem(url); !problem.empty()) {
            config.problem = atLine(number, problem);
            return config;
        }
        config.gatewayUrl = url;
    }
    return config;
}

Configuration readConfiguration() {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(reinterpret_cast<HMODULE>(&__ImageBase), self, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return {.problem = L"the library's folder is unknown"};
    std::wstring path(self, n);
    path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"TELVORA.ini";

    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {};
        return {.problem = L"TELVORA.ini cannot be read (error " + std::to_wstring(error) + L")"};
    }
    std::vector<char> bytes(largestFile + 1);
    DWORD read = 0;
    BOOL ok = ReadFile(file, bytes.data(), largestFile + 1, &read, nullptr);
    CloseHandle(file);
    if (!ok)
        return {.problem = L"TELVORA.ini cannot be read"};
    if (read > largestFile)
        return {.problem = L"TELVORA.ini is too big to be a configuration"};
    return parseConfiguration(std::string_view(bytes.data(), read));
}

} // namespace telvora
