// A gateway's address as libcurl (this build of it: http and https, and SMPP's schemes read as
// addresses) reads it: what
// TELVORA.ini's url is checked with and what the sending connects to.
#include "telvora/http/url.h"
#include "telvora/http/url_secrets.h"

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
    EXPECT_EQ(parts->query, GetParam().parts->query);
    EXPECT_EQ(parts->fragment, GetParam().parts->fragment);
    EXPECT_EQ(parts->port, GetParam().parts->port);
    EXPECT_EQ(parts->path, GetParam().parts->path);
}

const Case cases[] = {
    {"port_and_path", "https://gw.example.org:8443/cgi-bin/sendsms",
     telvora::Url{"https", "gw.example.org", false, "", "", "8443", "/cgi-bin/sendsms"}},
    // The scheme in lower case however it was written: the check of http:// or https:// reads it.
    {"scheme_in_capitals", "HTTPS://gw.example.org/",
     telvora::Url{"https", "gw.example.org", false}},
    {"ipv6_in_brackets", "http://[::1]:13013/cgi-bin/sendsms",
     telvora::Url{"http", "[::1]", false, "", "", "13013", "/cgi-bin/sendsms"}},
    // An SMPP gateway's address: a server and its port.
    {"smpp", "smpp://smsc.example.org:2775",
     telvora::Url{"smpp", "smsc.example.org", false, "", "", "2775"}},
    {"smpps_in_capitals_over_ipv6", "SMPPS://[::1]:3550/",
     telvora::Url{"smpps", "[::1]", false, "", "", "3550"}},
    {"smpp_with_a_password", "smpp://u:p@smsc.example.org:2775",
     telvora::Url{"smpp", "smsc.example.org", true, "", "", "2775"}},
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
    // The query as written, which the check of credentials in it reads.
    {"query_and_fragment", "https://gw.example.org/s?user=u&pass%77ord=p#pin=1",
     telvora::Url{"https", "gw.example.org", false, "user=u&pass%77ord=p", "pin=1", "", "/s"}},
    // No address at all.
    {"no_scheme", "gw.example.org/cgi-bin/sendsms", std::nullopt},
    {"blank_in_the_host", "http://gw example.org/", std::nullopt},
    {"port_out_of_range", "http://gw.example.org:65536/", std::nullopt},
    {"scheme_this_build_lacks", "ftp://gw.example.org/", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Addresses, Url, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The address that libcurl is given: an international host name in its ASCII form, as Windows
// converts it (IdnToAscii), everything else as written.
TEST(AsciiUrl, GivesAnInternationalNameInTheFormThatDnsAndCertificatesUse) {
    struct Row {
        std::string address;
        std::optional<std::string> ascii;
    };
    const Row rows[] = {
        {"https://b\xC3\xBC"
         "cher.example/cgi-bin/sendsms",
         "https://xn--bcher-kva.example/cgi-bin/sendsms"},
        // Letters in either case are one name; port, path and query stay.
        {"http://B\xC3\x9C"
         "CHER.example:8443/s?x=1",
         "http://xn--bcher-kva.example:8443/s?x=1"},
        {"https://\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84/",
         "https://xn--e1afmkfd.xn--p1ai/"},
        // An ASCII host is left as it is, even where curl would write it otherwise.
        {"HTTPS://GW.example.org:443/a/../s", "HTTPS://GW.example.org:443/a/../s"},
        {"http://[::1]:13013/s", "http://[::1]:13013/s"},
        // A label longer than DNS allows once converted; a character that no name may hold.
        {"https://" + std::string(60, 'a') + "\xC3\xBC.example/", std::nullopt},
        {"https://a\xE2\x80\xA8"
         "b.example/",
         std::nullopt},
        {"not an address", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(telvora::asciiUrl(row.address), row.ascii);
    }
}

// The names under which the send interfaces of gateways take credentials in a query.
TEST(UrlCredentials, AreKnownByTheirNames) {
    for (const wchar_t* name : {L"username", L"user", L"USER_NAME", L"login", L"password",
                                L"Passwort", L"pass%77ord", L"passwd", L"pwd", L"pin", L"PIN_code",
                                L"secret", L"auth_token", L"api-key", L"apikey", L"key"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        EXPECT_TRUE(telvora::namesCredential(name));
    }
    // Kannel's other sendsms parameters.
    for (const wchar_t* name : {L"to", L"from", L"text", L"charset", L"coding", L"smsc",
                                L"dlr-mask", L"dlr-url", L"account", L"udh", L"mclass", L"validity",
                                L"deferred", L"priority", L"compress", L"keyword"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        EXPECT_FALSE(telvora::namesCredential(name));
    }
    EXPECT_EQ(telvora::credentialName(L"to=1&from=2;PassWord=x&user=u"), L"PassWord");
    EXPECT_EQ(telvora::credentialName(L"to=1&password"), std::nullopt) << "a name with no value";
    EXPECT_EQ(telvora::credentialName(L"password=&to=1"), L"password") << "an empty one";
}

// A text that may be an address, as a problem quotes it: its user part and the values of its
// credential pairs hidden, whatever else is wrong with it.
TEST(UrlCredentials, AreHiddenInAQuotedText) {
    struct Row {
        const wchar_t* text;
        const wchar_t* shown;
    };
    const Row rows[] = {
        {L"http://smsuser:SECRETPW-66@127.0.0.1:26601/cgi bin/sendsms",
         L"http://***@127.0.0.1:26601/cgi bin/sendsms"},
        {L"https://u:SECRET/PW?x#66@exa mple.com/s", L"https://***@exa mple.com/s"},
        {L"http://gw/s?to=1&username=smsuser&Password=SECRETPW-66;pin=7391#pwd=x&to=2",
         L"http://gw/s?to=1&username=***&Password=***;pin=***#pwd=***&to=2"},
        {L"http://u:p@gw/s?pass%77ord=SECRET", L"http://***@gw/s?pass%77ord=***"},
        {L"http://gw/s?to=1 2&text=x", L"http://gw/s?to=1 2&text=x"},
        {L"http://gw/s?password=&to=1", L"http://gw/s?password=&to=1"},
        {L"gateway", L"gateway"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(telvora::withCredentialsHidden(row.text), row.shown);
}

} // namespace
