#include "telvora/http/url.h"

#include <curl/curl.h>

#include <memory>
#include <new>

namespace telvora {
namespace {

struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextFree {
    void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, TextFree>;

// A part of the address; nothing when it has none.
std::optional<std::string> part(CURLU* url, CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK || !text)
        return std::nullopt;
    CurlText owned(text);
    return std::string(text);
}

} // namespace

std::optional<Url> parseUrl(const std::string& utf8) {
    std::unique_ptr<CURLU, UrlCleanup> url(curl_url());
    if (!url)
        throw std::bad_alloc();
    if (curl_url_set(url.get(), CURLUPART_URL, utf8.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    Url parts;
    parts.scheme = part(url.get(), CURLUPART_SCHEME).value_or("");
    parts.host = part(url.get(), CURLUPART_HOST).value_or("");
    parts.credentials = part(url.get(), CURLUPART_USER) || part(url.get(), CURLUPART_PASSWORD);
    parts.query = part(url.get(), CURLUPART_QUERY).value_or("");
    parts.fragment = part(url.get(), CURLUPART_FRAGMENT).value_or("");
    return parts;
}

} // namespace telvora
