// The proxy settings of a transaction, as TELVORA_SetProxy's three texts give them.
#include "telvora/proxy.h"

#include <gtest/gtest.h>

namespace {

using telvora::parseProxy;

// Checks parseProxy from both sides with two tables. Rows of the first must yield a value whose
// fields all match; rows of the second must yield no value and a reason that starts with the given
// words. The two suites share nothing but the function under test, and the accepting one calls it
// without the last argument, so a caller need not ask for the reason.
struct GoodProxy {
    const char* name;
    const char* server;
    const char* user;
    const char* password;
    bool used;
    const char* host;
    uint16_t port;
    bool authorized;
};

class ProxyAccepted : public ::testing::TestWithParam<GoodProxy> {};

TEST_P(ProxyAccepted, GivesHostPortAndAuthorization) {
    const GoodProxy& c = GetParam();
    auto proxy = parseProxy(c.server, c.user, c.password);
    // Must end the test here when it fails, since the lines below dereference the optional.
    ASSERT_TRUE(proxy.has_value());
    EXPECT_EQ(proxy->used, c.used);
    EXPECT_EQ(proxy->host, c.host);
    EXPECT_EQ(proxy->port, c.port);
    EXPECT_EQ(proxy->authorized, c.authorized);
    // Credentials survive only together with authorization: for a blank user or a password alone,
    // both fields must come back empty, although the caller passed a text.
    EXPECT_EQ(proxy->user, c.authorized ? c.user : "");
    EXPECT_EQ(proxy->password, c.authorized ? c.password : "");
}

const GoodProxy goodProxies[] = {
    {"none", "", "", "", false, "", 0, false},
    {"blank", "   ", "user", "password", false, "", 0, false},
    {"name_with_user", "proxy.example:8080", "user", "password", true, "proxy.example", 8080, true},
    {"address_between_blanks", " 10.0.0.1:3128 ", "", "", true, "10.0.0.1", 3128, false},
    {"ipv6_in_brackets", "[::1]:3128", "", "", true, "[::1]", 3128, false},
    // A password without a user name authorizes nobody.
    {"password_without_user", "[::1]:3128", "", "password without a user", true, "[::1]", 3128,
     false},
    {"blank_user", "proxy:8080", "  ", "password", true, "proxy", 8080, false},
    {"highest_port", "proxy:65535", "", "", true, "proxy", 65535, false},
    {"port_one", "proxy:1", "", "", true, "proxy", 1, false},
    // As a browser's settings show a proxy, copied from there.
    {"with_http_scheme", "http://proxy.example:8080", "user", "password", true, "proxy.example",
     8080, true},
    {"with_http_scheme_in_capitals_and_a_slash", " HTTP://10.0.0.1:3128/ ", "", "", true,
     "10.0.0.1", 3128, false},
    {"ipv6_with_http_scheme", "http://[::1]:3128", "", "", true, "[::1]", 3128, false},
};

INSTANTIATE_TEST_SUITE_P(Proxy, ProxyAccepted, ::testing::ValuesIn(goodProxies),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadProxy {
    const char* name;
    const char* server;
    const wchar_t* why; // the start of what the about display says
};

class ProxyRefused : public ::testing::TestWithParam<BadProxy> {};

// Refused, with the reason in words, and never the text itself: it may hold a password.
TEST_P(ProxyRefused, IsNoProxyAtAllAndSaysWhy) {
    std::wstring problem;
    EXPECT_FALSE(parseProxy(GetParam().server, "user", "password", &problem).has_value());
    // Compares only the start, so wording after it may change freely. The narrowing copy of the
    // reason serves just the failure message.
    EXPECT_TRUE(problem.starts_with(GetParam().why)) << std::string(problem.begin(), problem.end());
    // Has force for the two rows that carry the word "secret", one in a password and one in a
    // path; a reason that quoted the server text would fail there.
    EXPECT_EQ(problem.find(L"secret"), std::wstring::npos);
}

const wchar_t noPort[] = L"the proxy server must be host:port: it has no port";
const wchar_t badPort[] = L"the proxy server's port must be a number from 1 to 65535";
const wchar_t badHost[] = L"the proxy server must be host:port: the host is not";
// The expected reasons fit a split at the last colon: "proxy.example:80:81" has the good port 81
// but the host "proxy.example:80", hence badHost, and "::1:3128" likewise leaves the unbracketed
// host "::1". The port's length counts as well as its value: "000080" is refused although it
// equals 80.
const BadProxy badProxies[] = {
    {"without_port", "proxy.example", noPort},
    {"with_empty_port", "proxy.example:", badPort},
    {"without_host", ":8080", badHost},
    {"port_zero", "proxy.example:0", badPort},
    {"port_too_big", "proxy.example:65536", badPort},
    {"port_of_six_digits", "proxy.example:000080", badPort},
    {"port_not_a_number", "proxy.example:80a", badPort},
    {"negative_port", "proxy.example:-80", badPort},
    {"two_ports", "proxy.example:80:81", badHost},
    {"host_with_a_blank", "proxy example:8080", badHost},
    {"host_with_a_user", "user:secret@proxy.example:8080",
     L"the proxy server must not hold a user name"},
    {"https_scheme", "https://proxy.example:8080", L"the proxy server must be an http:// proxy"},
    {"socks_scheme", "socks5://proxy.example:1080", L"the proxy server must be an http:// proxy"},
    {"with_a_path", "http://proxy.example:8080/secret",
     L"the proxy server must be host:port, "
     L"without a path"},
    {"scheme_alone", "http://", noPort},
    {"ipv6_without_brackets", "::1:3128", badHost},
    {"ipv6_not_hex", "[::g]:3128", badHost},
};

INSTANTIATE_TEST_SUITE_P(Proxy, ProxyRefused, ::testing::ValuesIn(badProxies),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
