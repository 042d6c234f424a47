#include "telvora/http/url.h"
#include "win/procedure.h"
#include "win/text.h"

#include <curl/curl.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <new>

namespace telvora {
namespace {

struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, UrlCleanup>;
struct TextFree {
    void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, TextFree>;

// The address read by libcurl; null when it is not one.
CurlUrl readUrl(const std::string& utf8) {
    CurlUrl url(curl_url());
    if (!url)
        throw std::bad_alloc();
    // SMPP's schemes are none of libcurl's own: it reads their addresses all the same, and
    // only theirs.
    const bool smpp =
        _strnicmp(utf8.c_str(), "smpp://", 7) == 0 || _strnicmp(utf8.c_str(), "smpps://", 8) == 0;
    if (curl_url_set(url.get(), CURLUPART_URL, utf8.c_str(), smpp ? CURLU_NON_SUPPORT_SCHEME : 0) !=
        CURLUE_OK)
        return nullptr;
    return url;
}

// A part of the address; nothing when it has none.
std::optional<std::string> part(CURLU* url, CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK || !text)
        return std::nullopt;
    // The buffer from curl_url_get must go back through curl_free; owning it before the copy frees
    // it even if std::string throws.
    CurlText owned(text);
    return std::string(text);
}

// A host name in its ASCII form: IdnToAscii is normaliz.dll's on Windows 7, kernel32's too
// from Windows 8 on. Empty when the name has none.
std::string asciiHostName(const std::string& utf8) {
    using IdnToAsciiFn = int(WINAPI*)(DWORD, LPCWSTR, int, LPWSTR, int);
    static const auto idnToAscii =
        win::systemProcedure<IdnToAsciiFn>(L"normaliz.dll", "IdnToAscii");
    const std::wstring name = win::utf16FromCodePage(CP_UTF8, utf8, MB_ERR_INVALID_CHARS);
    if (!idnToAscii || name.empty())
        return {};
    const int length = static_cast<int>(name.size());
    int size = idnToAscii(0, name.c_str(), length, nullptr, 0);
    if (size <= 0)
        return {};
    std::wstring ascii(static_cast<size_t>(size), L'\0');
    size = idnToAscii(0, name.c_str(), length, ascii.data(), size);
    if (size <= 0)
        return {};
    ascii.resize(static_cast<size_t>(size));
    return win::utf8FromUtf16(ascii);
}

} // namespace

std::optional<Url> parseUrl(const std::string& utf8) {
    CurlUrl url = readUrl(utf8);
    if (!url)
        return std::nullopt;
    Url parts;
    parts.scheme = part(url.get(), CURLUPART_SCHEME).value_or("");
    parts.host = part(url.get(), CURLUPART_HOST).value_or("");
    parts.port = part(url.get(), CURLUPART_PORT).value_or("");
    parts.path = part(url.get(), CURLUPART_PATH).value_or("/");
    parts.credentials = part(url.get(), CURLUPART_USER) || part(url.get(), CURLUPART_PASSWORD);
    parts.query = part(url.get(), CURLUPART_QUERY).value_or("");
    parts.fragment = part(url.get(), CURLUPART_FRAGMENT).value_or("");
    return parts;
}

std::optional<std::string> asciiUrl(const std::string& utf8) {
    CurlUrl url = readUrl(utf8);
    if (!url)
        return std::nullopt;
    std::string host = part(url.get(), CURLUPART_HOST).value_or("");
    if (std::all_of(host.begin(), host.end(), [](char c) { return (c & 0x80) == 0; }))
        return utf8;
    std::string ascii = asciiHostName(host);
    if (ascii.empty() || curl_url_set(url.get(), CURLUPART_HOST, ascii.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    return part(url.get(), CURLUPART_URL);
}

} // namespace telvora
