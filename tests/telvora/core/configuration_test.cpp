// TELVORA.ini: the strict reader that names the line of every problem, the CA file that it
// names, and the gateway that a configuration chooses.
#include "telvora/configuration.h"
#include "telvora/gateways/gateway.h"
#include "telvora/store/history_backlog.h"
#include "tests/telvora/ini_text.h"

#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <vector>

namespace {

struct Case {
    const char* name;
    std::optional<std::string> ini; // nothing: no file
    std::wstring problem;           // the start of what is wrong; empty: nothing
    std::wstring gateway;           // the gateway's name when nothing is wrong
};

// A folder of its own, with or without a TELVORA.ini, removed afterwards.
class ConfigurationFolder {
  public:
    explicit ConfigurationFolder(const std::optional<std::string>& ini) {
        static int count = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("telvora-configuration-" + std::to_string(GetCurrentProcessId()) + "-" +
                 std::to_string(++count));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        if (ini)
            std::ofstream(path_ / L"TELVORA.ini", std::ios::binary) << *ini;
    }
    ~ConfigurationFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    void add(const wchar_t* name, const std::string& bytes) const {
        std::ofstream(path_ / name, std::ios::binary) << bytes;
    }
    // As the library names its own folder: ending in a backslash.
    std::wstring folder() const { return path_.wstring() + L"\\"; }

  private:
    std::filesystem::path path_;
};

// A CA certificate of no use but this test's (no key kept anywhere).
const char caPem[] = "-----BEGIN CERTIFICATE-----\n"
                     "MIIBijCCATGgAwIBAgIUKIY0ziKS3u4Gq8TDY8a5PZ1EHbIwCgYIKoZIzj0EAwIw\n"
                     "GjEYMBYGA1UEAwwPdGVsdm9yYS10ZXN0LWNhMCAXDTI2MTIxNTEzNTMwM1oYDzIx\n"
                     "MjYxMTIxMTM1MzAzWjAaMRgwFgYDVQQDDA90ZWx2b3JhLXRlc3QtY2EwWTATBgcq\n"
                     "hkjOPQIBBggqhkjOPQMBBwNCAAQPAP7nkqAucaRm1O1pnj/2/Kdi6mXT21nWsL4L\n"
                     "hyVmlL9bxcy/Q0vezVch+Gy6ggWIOlkCw/D21CMgixJuu2q/o1MwUTAdBgNVHQ4E\n"
                     "FgQU3DDOmGAuEZSqIr1UdNrQCanrRWowHwYDVR0jBBgwFoAU3DDOmGAuEZSqIr1U\n"
                     "dNrQCanrRWowDwYDVR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNHADBEAiAUJ6Tn\n"
                     "aOLT/lUaC8/wGnqPlhViOkzEyIiziPQ/7tyjvQIgHKH9h01pc/MfZ8zYmBAND+tZ\n"
                     "tO0zQycgWlRhq7Qf3hM=\n"
                     "-----END CERTIFICATE-----\n";

// A second one, for a file that holds a bundle.
const char secondCaPem[] = "-----BEGIN CERTIFICATE-----\n"
                           "MIIBmjCCAT+gAwIBAgIUbHWSj72CqszvLW45yCopwD0/9icwCgYIKoZIzj0EAwIw\n"
                           "ITEfMB0GA1UEAwwWdGVsdm9yYS10ZXN0LXNlY29uZC1jYTAgFw0yNjEyMTUyMTMz\n"
                           "NDVaGA8yMTI2MTEyMTIxMzM0NVowITEfMB0GA1UEAwwWdGVsdm9yYS10ZXN0LXNl\n"
                           "Y29uZC1jYTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABOleujaAPBY7pD7NYiKT\n"
                           "2as0TfizKPgAUCCI5BypO1assFa8ZYEZuc4+QB7tlHuAKo95QUzjjbLiTAJaKneB\n"
                           "w8yjUzBRMB0GA1UdDgQWBBR1pNWGECzxWvcaJPVvn1YtHHPeZTAfBgNVHSMEGDAW\n"
                           "gBR1pNWGECzxWvcaJPVvn1YtHHPeZTAPBgNVHRMBAf8EBTADAQH/MAoGCCqGSM49\n"
                           "BAMCA0kAMEYCIQCg9nlIRhil+AvD8Vdl1nRgZQZvJCaFVMbJCQNfgld3DgIhALtM\n"
                           "VEl27Gql2SgF2b+m2WbyWIc+onoSaPYQGqxNbBJV\n"
                           "-----END CERTIFICATE-----\n";

// Blocks that belong in no CA file; their body stands for a key's content, which no problem may
// quote.
const char keyBody[] = "S3cretKeyMaterialS3cretKeyMaterial\n";
std::string pemBlock(const std::string& label) {
    return "-----BEGIN " + label + "-----\n" + keyBody + "-----END " + label + "-----\n";
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class Configuration : public ::testing::TestWithParam<Case> {};

// A file that is wrong leaves no gateway to send through (every transaction fails) and says
// what is wrong; otherwise the file chooses the gateway.
TEST_P(Configuration, ChoosesTheGatewayOrSaysWhatIsWrong) {
    const Case& c = GetParam();
    ConfigurationFolder folder(c.ini);
    folder.add(L"not-a-certificate.pem", "-----BEGIN CERTIFICATE-----\nnot base64\n");
    folder.add(L"bundle-with-a-broken-one.pem", std::string(caPem) +
                                                    "-----BEGIN CERTIFICATE-----\nnot base64\n"
                                                    "-----END CERTIFICATE-----\n");
    folder.add(L"key-after-the-ca.pem", std::string(caPem) + pemBlock("PRIVATE KEY"));
    folder.add(L"rsa-key.pem", pemBlock("RSA PRIVATE KEY"));
    folder.add(L"encrypted-key-first.pem",
               "Bag Attributes\r\n" + pemBlock("ENCRYPTED PRIVATE KEY") + caPem);
    folder.add(L"unknown-block.pem", std::string(caPem) + "-----BEGIN \x01\x02-----\n");
    telvora::HistoryBacklog backlog;
    telvora::GatewayChoice choice = telvora::chooseGateway(folder.folder(), backlog);
    if (c.problem.empty()) {
        EXPECT_EQ(choice.problem, L"");
        ASSERT_NE(choice.gateway, nullptr);
        EXPECT_EQ(choice.gateway->name(), c.gateway);
    } else {
        EXPECT_EQ(choice.gateway, nullptr);
        EXPECT_TRUE(choice.problem.starts_with(c.problem))
            << ::testing::PrintToString(choice.problem);
        EXPECT_EQ(choice.problem.find(L"S3cret"), std::wstring::npos) << "a key is quoted";
        EXPECT_EQ(choice.problem.find(L"SECRETPW"), std::wstring::npos) << "a password is quoted";
    }
}

const Case cases[] = {
    {"no_file", std::nullopt, L"", L"embedded gateway"},
    {"empty_file", "", L"", L"embedded gateway"},
    // An untouched copy of the example: comments, and a [gateway] that holds no setting.
    {"comments_only", "; nothing yet\r\n# nor here\r\n", L"", L"embedded gateway"},
    {"untouched_gateway_section", "; nothing yet\r\n[gateway]\r\n;url = http://a/b\r\n", L"",
     L"embedded gateway"},
    {"url", "[gateway]\r\nurl = http://a/b\r\n", L"", L"SMS gateway at http://a/b"},
    // Section and key in any case, blanks and tabs around, a byte order mark, LF only.
    {"url_as_people_write_it",
     "\xEF\xBB\xBF[Gateway]\n\t URL = https://sms.example.net/cgi-bin/sendsms  \n", L"",
     L"SMS gateway at https://sms.example.net/cgi-bin/sendsms"},
    {"comments", "# a\n; b\n[gateway]\n; url = http://not/this\nurl=http://a:13013/x\n", L"",
     L"SMS gateway at http://a:13013/x"},
    {"utf8_host",
     "[gateway]\r\nurl = http://b\xC3\xBC"
     "cher.example/s\r\n",
     L"", L"SMS gateway at http://b\u00fccher.example/s"},
    {"not_key_value", "[gateway]\r\nurl http://a/b\r\n",
     L"TELVORA.ini, line 2: expected key = value", L""},
    // A file that names no gateway but is not empty either: the user meant one, and nothing
    // may go to the embedded gateway as if it had been sent.
    {"misspelt_section", "[gatway]\r\nurl = http://a/b\r\n",
     L"TELVORA.ini, line 1: unknown section [gatway]", L""},
    {"plural_section", "; mine\n[gateways]\nurl = http://a/b\n",
     L"TELVORA.ini, line 2: unknown section [gateways]", L""},
    {"another_section_after_the_gateway", "[gateway]\nurl = http://a/b\n[other]\n",
     L"TELVORA.ini, line 3: unknown section [other]", L""},
    {"url_above_any_section", "url = http://a/b\r\n[gateway]\r\n",
     L"TELVORA.ini, line 1: \"url\" is outside a section", L""},
    {"ca_but_no_url", "\r\n[gateway]\r\nca = no-such-ca.pem\r\n",
     L"TELVORA.ini, line 2: [gateway] names no url", L""},
    {"unknown_setting", "[gateway]\r\nulr = http://a/b\r\n",
     L"TELVORA.ini, line 2: unknown setting \"ulr\"", L""},
    {"not_http", "[gateway]\r\nurl = ftp://a/b\r\n",
     L"TELVORA.ini, line 2: url must start with http://, https://, smpp:// or smpps://", L""},
    // Not an address, or one without a server: either way the line is named.
    {"no_server", "[gateway]\r\nurl = http:///b\r\n", L"TELVORA.ini, line 2: url names no server",
     L""},
    {"not_an_address", "[gateway]\r\nurl = http://a b/c\r\n",
     L"TELVORA.ini, line 2: url is not an address", L""},
    {"credentials_in_the_address", "\n[gateway]\nurl = http://u:p@a/b\n",
     L"TELVORA.ini, line 3: url must not hold a user name or password", L""},
    {"user_in_the_address", "[gateway]\nurl = https://u@a/b\n",
     L"TELVORA.ini, line 2: url must not hold a user name or password", L""},
    // Credentials belong in the headers: the own number and PIN. In an address that is not one,
    // they are hidden where the problem quotes it.
    {"credentials_in_the_query",
     "[gateway]\nurl = http://127.0.0.1:26601/cgi-bin/sendsms?username=smsuser&password=SECRETPW\n",
     L"TELVORA.ini, line 2: url must not hold a user name or password in its query "
     L"(\"username=\"): the gateway's user name and password are the own number and PIN typed "
     L"in the program",
     L""},
    {"pin_in_the_query", "[gateway]\nurl = https://a/b?to=1&PIN=SECRETPW\n",
     L"TELVORA.ini, line 2: url must not hold a user name or password in its query (\"PIN=\")",
     L""},
    {"password_after_the_hash", "[gateway]\nurl = https://a/b#pass%77ord=SECRETPW\n",
     L"TELVORA.ini, line 2: url must not hold a user name or password in its part after the # "
     L"(\"pass%77ord=\")",
     L""},
    {"credentials_where_the_address_is_not_one",
     "[gateway]\nurl = http://smsuser:SECRETPW-66@127.0.0.1:26601/cgi bin/sendsms\n",
     L"TELVORA.ini, line 2: url is not an address: http://***@127.0.0.1:26601/cgi bin/sendsms",
     L""},
    {"credentials_and_a_port_out_of_range",
     "[gateway]\nurl = http://smsuser:SECRETPW-66@127.0.0.1:99999/cgi-bin/sendsms\n",
     L"TELVORA.ini, line 2: url is not an address: http://***@127.0.0.1:99999/cgi-bin/sendsms",
     L""},
    {"query_credentials_where_the_address_is_not_one",
     "[gateway]\nurl = http://exa mple.com/s?user=u&password=SECRETPW-66&to=1\n",
     L"TELVORA.ini, line 2: url is not an address: http://exa "
     L"mple.com/s?user=***&password=***&to=1",
     L""},
    {"credentials_in_a_line_that_is_no_setting", "[gateway]\nhttp://smsuser:SECRETPW-66@gw/s?a=b\n",
     L"TELVORA.ini, line 2: unknown setting \"http://***@gw/s?a\"", L""},
    {"international_server_name",
     "[gateway]\nurl = https://b\xC3\xBC"
     "cher.example/s\n",
     L"", L"SMS gateway at https://b\u00fccher.example/s"},
    {"server_name_of_no_ascii_form",
     "[gateway]\nurl = https://" + std::string(60, 'a') + "\xC3\xBC.example/s\n",
     L"TELVORA.ini, line 2: url names a server whose name is not a valid host name: " +
         std::wstring(60, L'a') + L"\u00fc.example",
     L""},
    {"empty_url", "[gateway]\r\nurl =\r\n", L"TELVORA.ini, line 2: url is empty", L""},
    {"url_not_utf8", "[gateway]\r\nurl = http://\xFF/\r\n",
     L"TELVORA.ini, line 2: url is not UTF-8 text", L""},
    {"url_twice", "[gateway]\r\nurl = http://a/b\r\nurl = http://c/d\r\n",
     L"TELVORA.ini, line 3: url is given twice", L""},
    {"unclosed_section", "[gateway\r\n", L"TELVORA.ini, line 1: a section name must end with ]",
     L""},
    // The CA for https: a file that cannot be used fails every send, whatever the url.
    {"ca_file_missing", "[gateway]\r\nurl = https://a/b\r\nca = no-such-ca.pem\r\n",
     L"TELVORA.ini, line 3: the ca file no-such-ca.pem cannot be read", L""},
    {"ca_file_that_is_no_certificate", "[gateway]\r\nca = TELVORA.ini\r\nurl = https://a/b\r\n",
     L"TELVORA.ini, line 2: the ca file TELVORA.ini holds no certificate", L""},
    {"ca_file_with_a_broken_certificate",
     "[gateway]\r\nca = not-a-certificate.pem\r\nurl = https://a/b\r\n",
     L"TELVORA.ini, line 2: the ca file not-a-certificate.pem holds no certificate", L""},
    {"empty_ca", "[gateway]\r\nurl = https://a/b\r\nca =\r\n", L"TELVORA.ini, line 3: ca is empty",
     L""},
    {"ca_not_utf8", "[gateway]\r\nurl = https://a/b\r\nca = \xC3\r\n",
     L"TELVORA.ini, line 3: ca is not UTF-8 text", L""},
    {"ca_twice", "[gateway]\r\nca = a.pem\r\nca = b.pem\r\n",
     L"TELVORA.ini, line 3: ca is given twice", L""},
    {"bundle_with_a_broken_certificate",
     "[gateway]\r\nca = bundle-with-a-broken-one.pem\r\nurl = https://a/b\r\n",
     L"TELVORA.ini, line 2: the ca file bundle-with-a-broken-one.pem holds no certificate", L""},
    // An SMPP gateway: a server and a port, the login's settings within SMPP's sizes.
    {"smpp", "[gateway]\r\nurl = smpp://smsc.example.net:2775\r\n", L"",
     L"SMPP gateway at smpp://smsc.example.net:2775"},
    {"smpps_with_every_setting",
     "[gateway]\r\nurl = smpps://smsc.example.net:3550\r\nSystem-ID = acme01\r\n"
     "system-type = VMA\r\nwindow = 100\r\n",
     L"", L"SMPP gateway at smpps://smsc.example.net:3550"},
    {"smpp_without_a_port", "[gateway]\r\nurl = smpp://smsc.example.net\r\n",
     L"TELVORA.ini, line 2: url names no port: an SMPP gateway's address is smpp://host:port", L""},
    {"smpp_port_0", "[gateway]\r\nurl = smpp://smsc.example.net:0\r\n",
     L"TELVORA.ini, line 2: url names no port", L""},
    {"smpp_with_a_path", "[gateway]\r\nurl = smpp://smsc.example.net:2775/sms\r\n",
     L"TELVORA.ini, line 2: url of an SMPP gateway names its server and port only", L""},
    {"smpp_with_a_password", "[gateway]\r\nurl = smpp://acme:SECRETPW@smsc.example.net:2775\r\n",
     L"TELVORA.ini, line 2: url must not hold a user name or password", L""},
    {"system_id_too_long", "[gateway]\r\nurl = smpp://s:2775\r\nsystem-id = 0123456789abcdef\r\n",
     L"TELVORA.ini, line 3: system-id is 16 characters; SMPP allows 15", L""},
    {"system_id_empty", "[gateway]\r\nurl = smpp://s:2775\r\nsystem-id =\r\n",
     L"TELVORA.ini, line 3: system-id is empty", L""},
    {"system_type_not_ascii", "[gateway]\r\nurl = smpp://s:2775\r\nsystem-type = caf\xC3\xA9\r\n",
     L"TELVORA.ini, line 3: system-type must be ASCII text", L""},
    {"system_id_twice", "[gateway]\r\nurl = smpp://s:2775\r\nsystem-id = a\r\nsystem-id = b\r\n",
     L"TELVORA.ini, line 4: system-id is given twice", L""},
    {"window_0", "[gateway]\r\nurl = smpp://s:2775\r\nwindow = 0\r\n",
     L"TELVORA.ini, line 3: window must be a whole number from 1 to 100; it is 0", L""},
    {"window_101", "[gateway]\r\nurl = smpp://s:2775\r\nwindow = 101\r\n",
     L"TELVORA.ini, line 3: window must be a whole number from 1 to 100; it is 101", L""},
    {"window_not_a_number", "[gateway]\r\nurl = smpp://s:2775\r\nwindow = ten\r\n",
     L"TELVORA.ini, line 3: window must be a whole number from 1 to 100; it is ten", L""},
    {"stay_bound_1441", "[gateway]\r\nurl = smpp://s:2775\r\nstay-bound = 1441\r\n",
     L"TELVORA.ini, line 3: stay-bound must be a whole number of minutes from 0 to 1440; it is "
     L"1441",
     L""},
    {"stay_bound_negative", "[gateway]\r\nurl = smpp://s:2775\r\nstay-bound = -1\r\n",
     L"TELVORA.ini, line 3: stay-bound must be a whole number of minutes from 0 to 1440; it is -1",
     L""},
    {"stay_bound_with_a_unit", "[gateway]\r\nurl = smpp://s:2775\r\nstay-bound = 10 min\r\n",
     L"TELVORA.ini, line 3: stay-bound must be a whole number of minutes from 0 to 1440; it is "
     L"10 min",
     L""},
    {"stay_bound_empty", "[gateway]\r\nurl = smpp://s:2775\r\nstay-bound =\r\n",
     L"TELVORA.ini, line 3: stay-bound must be a whole number of minutes from 0 to 1440; it is ",
     L""},
    {"stay_bound_twice", "[gateway]\r\nurl = smpp://s:2775\r\nstay-bound = 0\r\nstay-bound = 5\r\n",
     L"TELVORA.ini, line 4: stay-bound is given twice", L""},
    // A setting of SMPP's beside an HTTP gateway would be ignored: the user meant SMPP.
    {"system_id_for_an_http_gateway",
     "[gateway]\r\nwindow = 5\r\nurl = http://a/b\r\nsystem-id = acme01\r\n",
     L"TELVORA.ini, line 2: window belongs to an SMPP gateway: its url starts with smpp:// or "
     L"smpps://",
     L""},
    {"stay_bound_for_an_http_gateway", "[gateway]\r\nurl = https://a/b\r\nstay-bound = 10\r\n",
     L"TELVORA.ini, line 3: stay-bound belongs to an SMPP gateway: its url starts with smpp:// or "
     L"smpps://",
     L""},
    {"too_big", std::string(64 * 1024 + 1, ';'), L"TELVORA.ini is too big to be a configuration",
     L""},
    // As Windows editors save it: lines that end in a lone CR (each counts), mixed line ends,
    // the byte order mark twice, UTF-16 (Notepad's "Unicode") in either byte order.
    {"lone_cr_line_ends", "; mine\r[gateway]\rurl = http://a/b\r", L"",
     L"SMS gateway at http://a/b"},
    {"lone_cr_lines_counted", "[gateway]\r\rulr = http://a/b\r",
     L"TELVORA.ini, line 3: unknown setting \"ulr\"", L""},
    {"mixed_line_ends", "; a\r\n; b\r[gateway]\n\r\nurl = http://a/b\r\nulr = c\r",
     L"TELVORA.ini, line 6: unknown setting \"ulr\"", L""},
    {"byte_order_mark_twice", "\xEF\xBB\xBF\xEF\xBB\xBF[gateway]\r\nurl = http://a/b\r\n", L"",
     L"SMS gateway at http://a/b"},
    {"utf16_little_endian",
     ini_text::utf16File("[gateway]\r\nurl = http://b\xC3\xBC"
                         "cher.example/s\r\n",
                         false),
     L"", L"SMS gateway at http://b\u00fccher.example/s"},
    {"utf16_big_endian",
     ini_text::utf16File("\xEF\xBB\xBF[gateway]\rurl = http://b\xC3\xBC"
                         "cher.example/s\r",
                         true),
     L"", L"SMS gateway at http://b\u00fccher.example/s"},
    {"utf16_lines_counted", ini_text::utf16File("; mine\r\n[gateway]\r\nulr = x\r\n", false),
     L"TELVORA.ini, line 3: unknown setting \"ulr\"", L""},
    {"utf16_cut_in_a_character", ini_text::utf16File("[gateway]", false) + "\x0A",
     L"TELVORA.ini is not UTF-16 text", L""},
    {"utf16_lone_surrogate", ini_text::utf16File("[gateway]", true) + "\xD8\x00",
     L"TELVORA.ini is not UTF-16 text", L""},
    // Saved without its byte order mark, UTF-16 holds NUL bytes between ASCII letters.
    {"utf16_without_byte_order_mark", ini_text::utf16File("[gateway]\r\n", false).substr(2),
     L"TELVORA.ini is not a text that can be read (it holds NUL bytes)", L""},
    // A no-break space (typed with Alt+0160, or pasted from a web page) is not a blank: the
    // problem names it, so that "url" does not read as the setting it looks like.
    {"no_break_space_before_the_equals_sign", "[gateway]\r\nurl\xC2\xA0= http://a/b\r\n",
     L"TELVORA.ini, line 2: unknown setting \"url<U+00A0 no-break space>\"", L""},
    {"no_break_space_after_the_equals_sign", "[gateway]\r\nurl =\xC2\xA0http://a/b\r\n",
     L"TELVORA.ini, line 2: url must start with http://, https://, smpp:// or smpps://; it starts "
     L"with <U+00A0 "
     L"no-break space>",
     L""},
    {"narrow_no_break_space_in_the_section", "[gateway\xE2\x80\xAF]\r\nurl = http://a/b\r\n",
     L"TELVORA.ini, line 1: unknown section [gateway<U+202F narrow no-break space>]", L""},
    {"figure_space_after_the_ca_file",
     "[gateway]\r\nurl = https://a/b\r\nca = no-such-ca.pem\xE2\x80\x87\r\n",
     L"TELVORA.ini, line 3: the ca file no-such-ca.pem<U+2007 figure space> cannot be read", L""},
    // A private key in the CA file (the README says such a block makes the file wrong): the
    // line of the CA file that holds it is named, never its content.
    {"private_key_after_the_certificate",
     "[gateway]\r\nurl = https://a/b\r\nca = key-after-the-ca.pem\r\n",
     L"TELVORA.ini, line 3: the ca file key-after-the-ca.pem holds, at its line 12, a \"PRIVATE "
     L"KEY\" block, which is no certificate",
     L""},
    {"rsa_private_key_alone", "[gateway]\r\nurl = https://a/b\r\nca = rsa-key.pem\r\n",
     L"TELVORA.ini, line 3: the ca file rsa-key.pem holds, at its line 1, a \"RSA PRIVATE KEY\" "
     L"block, which is no certificate",
     L""},
    {"encrypted_private_key_before_the_certificate",
     "[gateway]\r\nca = encrypted-key-first.pem\r\nurl = https://a/b\r\n",
     L"TELVORA.ini, line 2: the ca file encrypted-key-first.pem holds, at its line 2, a "
     L"\"ENCRYPTED PRIVATE KEY\" block, which is no certificate",
     L""},
    {"block_of_no_readable_name", "[gateway]\r\nca = unknown-block.pem\r\nurl = https://a/b\r\n",
     L"TELVORA.ini, line 2: the ca file unknown-block.pem holds, at its line 12, a block, which "
     L"is no certificate",
     L""},
};

INSTANTIATE_TEST_SUITE_P(Files, Configuration, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The certificate's DER bytes, as the system decodes them from the PEM.
std::string derOf(const std::string& pem) {
    DWORD size = 0;
    CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                         nullptr, &size, nullptr, nullptr);
    std::string der(size, '\0');
    CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                         reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr);
    return der;
}

struct CaFile {
    const char* name;
    const wchar_t* file;
    bool pem;
    bool absolute; // named with its whole path
    bool bundle;   // a PEM file of two certificates
};

class ConfigurationCa : public ::testing::TestWithParam<CaFile> {};

// PEM or DER, named relative to the library's folder or with its whole path: the certificate
// is read, as DER, for the https check; each certificate of a bundle is.
TEST_P(ConfigurationCa, IsReadAsTheCertificateToTrust) {
    const CaFile& c = GetParam();
    const std::string der = derOf(caPem);
    ASSERT_FALSE(der.empty());
    ConfigurationFolder folder(std::nullopt);
    folder.add(c.file, c.bundle ? std::string(caPem) + "\n" + secondCaPem
                       : c.pem  ? std::string(caPem)
                                : der);
    std::wstring name = c.absolute ? folder.folder() + c.file : c.file;
    folder.add(L"TELVORA.ini", "[gateway]\r\nurl = https://a/b\r\nca = " +
                                   std::string(name.begin(), name.end()) + "\r\n");
    telvora::Configuration config = telvora::readConfiguration(folder.folder());
    EXPECT_EQ(config.problem, L"");
    EXPECT_EQ(config.gatewayUrl, L"https://a/b");
    EXPECT_EQ(config.caFile, name);
    EXPECT_EQ(config.caLine, 3u);
    std::vector<std::string> expected{der};
    if (c.bundle)
        expected.push_back(derOf(secondCaPem));
    EXPECT_TRUE(config.caCertificates == expected) << "not the certificates' DER bytes";
}

INSTANTIATE_TEST_SUITE_P(Files, ConfigurationCa,
                         ::testing::Values(CaFile{"pem", L"ca.pem", true, false, false},
                                           CaFile{"der", L"ca.cer", false, false, false},
                                           CaFile{"whole_path", L"ca.pem", true, true, false},
                                           CaFile{"bundle", L"cas.pem", true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The example as shipped, saved by an editor in each way Windows editors save: untouched, it
// keeps the embedded gateway; with its url line uncommented, it names that gateway. Read from
// the sources at test time, so that a change of the example is tested too.
// What an SMPP gateway is given: the settings as written, a window of 10 and a bind that stays
// 10 minutes when none is given.
TEST(ConfigurationSmpp, TakesTheLoginAndTheWindow) {
    struct Row {
        std::string text;
        telvora::SmppSettings settings;
    };
    const Row rows[] = {
        {"[gateway]\r\nurl = smpp://s:2775\r\n", {"", "", 10, 10}},
        {"[gateway]\r\nurl = smpps://s:3550\r\nsystem-id = acme01\r\nsystem-type = VMA\r\n"
         "window = 1\r\nstay-bound = 0\r\n",
         {"acme01", "VMA", 1, 0}},
        {"[gateway]\r\nWINDOW = 007\r\nurl = smpp://s:2775\r\nStay-Bound = 1440\r\n",
         {"", "", 7, 1440}},
        {"[gateway]\r\nurl = smpp://s:2775\r\nstay-bound = 0030\r\n", {"", "", 10, 30}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        telvora::Configuration config = telvora::parseConfiguration(row.text);
        ASSERT_EQ(config.problem, L"");
        EXPECT_EQ(config.smpp.systemId, row.settings.systemId);
        EXPECT_EQ(config.smpp.systemType, row.settings.systemType);
        EXPECT_EQ(config.smpp.window, row.settings.window);
        EXPECT_EQ(config.smpp.stayBoundMinutes, row.settings.stayBoundMinutes);
    }
}

TEST(ConfigurationExample, IsReadInEveryEncodingAndWithEveryLineEnd) {
    const std::string example = ini_text::example();
    ASSERT_NE(example.find("\n;url=https://sms.example.com/cgi-bin/sendsms"), std::string::npos)
        << "the example no longer holds the url line this test uncomments";
    std::string withUrl = example;
    withUrl.replace(withUrl.find(";url="), 5, "url=");

    struct Encoding {
        const char* name;
        std::string (*bytes)(const std::string&);
    };
    const Encoding encodings[] = {
        {"UTF-8", [](const std::string& t) { return t; }},
        {"UTF-8 with a byte order mark", [](const std::string& t) { return "\xEF\xBB\xBF" + t; }},
        {"UTF-8 with two byte order marks",
         [](const std::string& t) { return "\xEF\xBB\xBF\xEF\xBB\xBF" + t; }},
        {"UTF-16 little endian",
         [](const std::string& t) { return ini_text::utf16File(t, false); }},
        {"UTF-16 big endian", [](const std::string& t) { return ini_text::utf16File(t, true); }},
    };
    for (const Encoding& encoding : encodings) {
        for (const char* end : {"\r\n", "\n", "\r"}) {
            SCOPED_TRACE(std::string(encoding.name) + ", line ends " +
                         (end[0] == '\n' ? "LF"
                          : end[1]       ? "CR LF"
                                         : "CR"));
            telvora::Configuration untouched =
                telvora::parseConfiguration(encoding.bytes(ini_text::withLineEnds(example, end)));
            EXPECT_EQ(untouched.problem, L"");
            EXPECT_EQ(untouched.gatewayUrl, L"");
            telvora::Configuration named =
                telvora::parseConfiguration(encoding.bytes(ini_text::withLineEnds(withUrl, end)));
            EXPECT_EQ(named.problem, L"");
            EXPECT_EQ(named.gatewayUrl, L"https://sms.example.com/cgi-bin/sendsms");
        }
    }
}

// Windows hides a known extension, so a TELVORA.ini saved by Notepad may be TELVORA.ini.txt.
// Alone, it fails every transaction and says to rename it; beside a TELVORA.ini, it is not
// read.
TEST(ConfigurationTxt, ATxtFileInsteadOfTheIniFailsAndSaysToRenameIt) {
    struct Files {
        const char* name;
        std::optional<std::string> ini, txt;
        std::wstring problem, gateway;
    };
    const Files files[] = {
        {"the example renamed to .txt", std::nullopt, ini_text::example(),
         L"there is no TELVORA.ini, but a TELVORA.ini.txt (Windows hides the .txt): rename it to "
         L"TELVORA.ini",
         L""},
        {"a url in the .txt", std::nullopt, "[gateway]\r\nurl = http://a/b\r\n",
         L"there is no TELVORA.ini, but a TELVORA.ini.txt", L""},
        {"both", "[gateway]\r\nurl = http://a/b\r\n", "[gatway]\r\n", L"",
         L"SMS gateway at http://a/b"},
    };
    for (const Files& f : files) {
        SCOPED_TRACE(f.name);
        ConfigurationFolder folder(f.ini);
        if (f.txt)
            folder.add(L"TELVORA.ini.txt", *f.txt);
        telvora::HistoryBacklog backlog;
        telvora::GatewayChoice choice = telvora::chooseGateway(folder.folder(), backlog);
        if (f.problem.empty()) {
            EXPECT_EQ(choice.problem, L"");
            ASSERT_NE(choice.gateway, nullptr);
            EXPECT_EQ(choice.gateway->name(), f.gateway);
        } else {
            EXPECT_EQ(choice.gateway, nullptr);
            EXPECT_TRUE(choice.problem.starts_with(f.problem))
                << ::testing::PrintToString(choice.problem);
        }
    }
}

TEST(ConfigurationFolderUnknown, FailsEveryTransactionSayingSo) {
    telvora::HistoryBacklog backlog;
    telvora::GatewayChoice choice = telvora::chooseGateway(L"", backlog);
    EXPECT_EQ(choice.gateway, nullptr);
    EXPECT_EQ(choice.problem, L"the library's folder is unknown");
}

} // namespace
