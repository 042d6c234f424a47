// A gateway's address as libcurl (this build of it: http and https only) reads it: what
// TELVORA.ini's url is checked with and what the sending connects to.
#include "telvora/http/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

struct Case {
    const char* name;
    std::string address; // UTF-8
    std::optional<telvora::Url> parts;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class Url : public testing::TestWithParam<Case> {};

TEST_P(Url, ReadsAsTheConnectionWill) {
    std::optional<telvora::Url> parts = telvora::parseUrl(GetParam().address);
    ASSERT_EQ(parts.has_value(), GetParam().parts.has_value());
    if (!parts)
        return;
    EXPECT_EQ(parts->scheme, GetParam().parts->scheme);
    EXPECT_EQ(parts->host, GetParam().parts->host);
    EXPECT_EQ(parts->credentials, GetParam().parts->credentials);
}

const Case cases[] = {
    {"port_and_path", "https://gw.example.org:8443/cgi-bin/sendsms",
     telvora::Url{"https", "gw.example.org", false}},
    // The scheme in lower case however it was written: the check of http:// or https:// reads it.
    {"scheme_in_capitals", "HTTPS://gw.example.org/",
     telvora::Url{"https", "gw.example.org", false}},
    {"ipv6_in_brackets", "http://[::1]:13013/cgi-bin/sendsms",
     telvora::Url{"http", "[::1]", false}},
    {"host_in_utf8",
     "http://b\xC3\xBC"
     "cher.example/",
     telvora::Url{"http",
                  "b\xC3\xBC"
                  "cher.example",
                  false}},
    // Credentials, a user name or a password alone or an empty one, are in the address.
    {"user_and_password", "https://u:p@gw.example.org/",
     telvora::Url{"https", "gw.example.org", true}},
    {"user_alone", "https://u@gw.example.org/", telvora::Url{"https", "gw.example.org", true}},
    {"password_alone", "https://:p@gw.example.org/", telvora::Url{"https", "gw.example.org", true}},
    {"user_with_empty_password", "https://u:@gw.example.org/",
     telvora::Url{"https", "gw.example.org", true}},
    // No address at all.
    {"no_scheme", "gw.example.org/cgi-bin/sendsms", std::nullopt},
    {"blank_in_the_host", "http://gw example.org/", std::nullopt},
    {"port_out_of_range", "http://gw.example.org:65536/", std::nullopt},
    {"scheme_this_build_lacks", "ftp://gw.example.org/", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Addresses, Url, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
