#include "telvora/store/history_text.h"

#include "telvora/utf8_text.h"
#include "win/text.h"

namespace telvora {
namespace {

// The code page number that the system's settings hold; 0 when they hold none.
UINT fromLocale() {
    DWORD codePage = 0;
    int n =
        GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                       reinterpret_cast<LPWSTR>(&codePage), sizeof codePage / sizeof(wchar_t));
    return n > 0 ? codePage : 0;
}

UINT fromRegistry() {
    wchar_t value[16] = {};
    DWORD size = sizeof value - sizeof(wchar_t); // room for the NUL the value may lack
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage",
                     L"ACP", RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return 0;
    return static_cast<UINT>(wcstoul(value, nullptr, 10));
}

} // namespace

std::string storableLine(std::string_view line) {
    std::string stored;
    stored.reserve(line.size());
    for (size_t at = 0; at < line.size();) {
        size_t length = utf8::sequenceAt(line, at);
        if (length == 0) {
            stored += "\xEF\xBF\xBD"; // U+FFFD
            ++at;
        } else if (static_cast<unsigned char>(line[at]) < ' ') {
            stored += ' ';
            ++at;
        } else {
            stored.append(line, at, length);
            at += length;
        }
    }
    return stored;
}

UINT legacyAnsiCodePage() {
    // A process's manifest may make GetACP UTF-8; the system locale still names the code page
    // that processes without that setting use. A system that is UTF-8 throughout had no other
    // one: take the Western one, the most common of earlier histories.
    static const UINT codePage = [] {
        for (UINT candidate : {fromLocale(), fromRegistry()})
            if (candidate != 0 && candidate != CP_UTF8 && IsValidCodePage(candidate))
                return candidate;
        return 1252u;
    }();
    return codePage;
}

std::string historyForCaller(std::string_view stored) {
    // The common case, a history of this version: one conversion, or none.
    if (win::isValidText(CP_UTF8, stored))
        return GetACP() == CP_UTF8 ? std::string(stored) : win::ansiFromUtf8(stored);
    std::wstring wide;
    wide.reserve(stored.size());
    for (size_t begin = 0; begin <= stored.size();) {
        size_t end = stored.find("\r\n", begin);
        if (end == std::string_view::npos)
            end = stored.size();
        std::string_view line = stored.substr(begin, end - begin);
        wide += win::isValidText(CP_UTF8, line)
                    ? win::utf16FromUtf8(line)
                    : win::utf16FromCodePage(legacyAnsiCodePage(), line);
        if (end == stored.size())
            break;
        wide += L"\r\n";
        begin = end + 2;
    }
    return win::ansiFromUtf16(wide);
}

} // namespace telvora
