/*
 * Finds credentials in the text of an address and masks them. The search of a query and the
 * masking both cut their text into pairs and put each name to namesCredential, so they agree on
 * what counts. That test works on a reduced form of the name, which is never shown or returned. No
 * state is kept between calls.
 */
#include "telvora/http/url_secrets.h"

#include <array>

namespace telvora {
namespace {

constexpr std::wstring_view hidden = L"***";

int hexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// The name's ASCII letters and digits in lower case, its percent-escapes read first: what the
// gateway would read, without the blanks, dashes and underscores that set words apart.
std::wstring plainName(std::wstring_view name) {
    std::wstring plain;
    for (size_t i = 0; i < name.size(); ++i) {
        wchar_t c = name[i];
        // "%77" gives 7 * 16 + 7 = 119, the letter "w". A "%" without two hex digits after it is
        // dropped below like other punctuation.
        if (c == L'%' && i + 2 < name.size() && hexValue(name[i + 1]) >= 0 &&
            hexValue(name[i + 2]) >= 0) {
            c = static_cast<wchar_t>(hexValue(name[i + 1]) * 16 + hexValue(name[i + 2]));
            i += 2;
        }
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
        if ((c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9'))
            plain += c;
    }
    return plain;
}

// Where the pair that starts at `at` ends.
size_t pairEnd(std::wstring_view text, size_t at) {
    size_t end = text.find_first_of(L"&;#", at);
    return end == std::wstring_view::npos ? text.size() : end;
}

} // namespace

bool namesCredential(std::wstring_view name) {
    // The words that gateways' send interfaces name their credentials with.
    constexpr std::array<std::wstring_view, 8> words = {L"user", L"login",  L"pass",  L"pwd",
                                                        L"pin",  L"secret", L"token", L"apikey"};
    const std::wstring plain = plainName(name);
    // Only as the whole name: searched for inside names, "key" would also match "keyword".
    if (plain == L"key")
        return true;
    for (std::wstring_view word : words)
        if (plain.find(word) != std::wstring::npos)
            return true;
    return false;
}

std::optional<std::wstring> credentialName(std::wstring_view query) {
    for (size_t at = 0; at < query.size();) {
        size_t end = query.find_first_of(L"&;", at);
        if (end == std::wstring_view::npos)
            end = query.size();
        std::wstring_view pair = query.substr(at, end - at);
        size_t equals = pair.find(L'=');
        // A pair without "=" is passed over, whatever its text.
        if (equals != std::wstring_view::npos && namesCredential(pair.substr(0, equals)))
            return std::wstring(pair.substr(0, equals));
        at = end + 1;
    }
    return std::nullopt;
}

std::wstring withCredentialsHidden(std::wstring_view text) {
    std::wstring shown(text);
    size_t server = shown.find(L"://");
    if (server != std::wstring::npos) {
        server += 3;
        size_t at = shown.rfind(L'@');
        if (at != std::wstring::npos && at > server)
            shown.replace(server, at - server, hidden);
    }
    // Searched after the replacement above, so a "?" or "#" inside a password cannot be taken for
    // the query's start.
    size_t query = shown.find_first_of(L"?#", server == std::wstring::npos ? 0 : server);
    for (size_t at = query == std::wstring::npos ? shown.size() : query + 1; at < shown.size();) {
        size_t end = pairEnd(shown, at);
        size_t equals = shown.find(L'=', at);
        // An empty value stays as it is: there is nothing to hide.
        if (equals < end && equals + 1 < end &&
            namesCredential(std::wstring_view(shown).substr(at, equals - at))) {
            shown.replace(equals + 1, end - equals - 1, hidden);
            // The replacement may change the length, so the end is reckoned anew: in
            // "?pin=12&to=5" it moves from 7 to 8, again the "&".
            end = equals + 1 + hidden.size();
        }
        at = end + 1;
    }
    return shown;
}

} // namespace telvora
