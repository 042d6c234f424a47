// The proxy settings of a transaction, as TELVORA_SetProxy's three texts give them.
#include "telvora/proxy.h"

#include <gtest/gtest.h>

namespace {

using telvora::parseProxy;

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
    ASSERT_TRUE(proxy.has_value());
    EXPECT_EQ(proxy->used, c.used);
    EXPECT_EQ(proxy->host, c.host);
    EXPECT_EQ(proxy->port, c.port);
    EXPECT_EQ(proxy->authorized, c.authorized);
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
};

INSTANTIATE_TEST_SUITE_P(Proxy, ProxyAccepted, ::testing::ValuesIn(goodProxies),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadProxy {
    const char* name;
    const char* server;
};

class ProxyRefused : public ::testing::TestWithParam<BadProxy> {};

TEST_P(ProxyRefused, IsNoProxyAtAll) {
    EXPECT_FALSE(parseProxy(GetParam().server, "user", "password").has_value());
}

const BadProxy badProxies[] = {
    {"without_port", "proxy.example"},
    {"with_empty_port", "proxy.example:"},
    {"without_host", ":8080"},
    {"port_zero", "proxy.example:0"},
    {"port_too_big", "proxy.example:65536"},
    {"port_of_six_digits", "proxy.example:000080"},
    {"port_not_a_number", "proxy.example:80a"},
    {"negative_port", "proxy.example:-80"},
    {"two_ports", "proxy.example:80:81"},
    {"host_with_a_blank", "proxy example:8080"},
    {"host_with_a_user", "user@proxy.example:8080"},
    {"address_with_a_scheme", "http://proxy.example:8080"},
    {"ipv6_without_brackets", "::1:3128"},
    {"ipv6_not_hex", "[::g]:3128"},
};

INSTANTIATE_TEST_SUITE_P(Proxy, ProxyRefused, ::testing::ValuesIn(badProxies),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
