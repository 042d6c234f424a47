// TELVORA.ini: the strict reader that names the line of every problem, the CA file that it
// names, and the gateway that a configuration chooses.
#include "telvora/configuration.h"
#include "telvora/gateway.h"
#include "telvora/history_backlog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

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

class Configuration : public ::testing::TestWithParam<Case> {};

// A file that is wrong leaves no gateway to send through (every transaction fails) and says
// what is wrong; otherwise the file chooses the gateway.
TEST_P(Configuration, ChoosesTheGatewayOrSaysWhatIsWrong) {
    const Case& c = GetParam();
    ConfigurationFolder folder(c.ini);
    folder.add(L"not-a-certificate.pem", "-----BEGIN CERTIFICATE-----\nnot base64\n");
    telvora::HistoryBacklog backlog;
    telvora::GatewayChoice choice = telvora::chooseGateway(folder.folder(), backlog);
    if (c.problem.empty()) {
        EXPECT_EQ(choice.problem, L"");
        ASSERT_NE(choice.gateway, nullptr);
        EXPECT_EQ(choice.gateway->name(), c.gateway);
    } else {
        EXPECT_EQ(choice.gateway, nullptr);
        EXPECT_TRUE(choice.problem.starts_with(c.problem))
            << std::string(choice.problem.begin(), choice.problem.end());
    }
}

const Case cases[] = {
    {"no_file", std::nullopt, L"", L"embedded gateway"},
    {"empty_file", "", L"", L"embedded gateway"},
    {"no_url", "; nothing yet\r\n[gateway]\r\n[other]\r\nx=1\r\n", L"", L"embedded gateway"},
    {"url", "[gateway]\r\nurl = http://a/b\r\n", L"", L"SMS gateway at http://a/b"},
    // Section and key in any case, blanks and tabs around, a byte order mark, LF only.
    {"url_as_people_write_it",
     "\xEF\xBB\xBF[Gateway]\n\t URL = https://sms.example.net/cgi-bin/sendsms  \n", L"",
     L"SMS gateway at https://sms.example.net/cgi-bin/sendsms"},
    {"comments", "# a\n; b\n[gateway]\n; url = http://not/this\nurl=http://a:13013/x\n", L"",
     L"SMS gateway at http://a:13013/x"},
    {"other_sections_left_alone", "[other]\nulr = anything\n[gateway]\nurl = http://a/b\n", L"",
     L"SMS gateway at http://a/b"},
    {"utf8_host",
     "[gateway]\r\nurl = http://b\xC3\xBC"
     "cher.example/s\r\n",
     L"", L"SMS gateway at http://b\u00fccher.example/s"},
    {"not_key_value", "[gateway]\r\nurl http://a/b\r\n",
     L"TELVORA.ini, line 2: expected key = value", L""},
    {"unknown_setting", "[gateway]\r\nulr = http://a/b\r\n",
     L"TELVORA.ini, line 2: unknown setting \"ulr\"", L""},
    {"not_http", "[gateway]\r\nurl = ftp://a/b\r\n",
     L"TELVORA.ini, line 2: url must start with http:// or https://", L""},
    // Not an address, or one without a server: either way the line is named.
    {"no_server", "[gateway]\r\nurl = http:///b\r\n", L"TELVORA.ini, line 2: url names no server",
     L""},
    {"not_an_address", "[gateway]\r\nurl = http://a b/c\r\n",
     L"TELVORA.ini, line 2: url is not an address", L""},
    {"credentials_in_the_address", "\n[gateway]\nurl = http://u:p@a/b\n",
     L"TELVORA.ini, line 3: url must not hold a user name or password", L""},
    {"user_in_the_address", "[gateway]\nurl = https://u@a/b\n",
     L"TELVORA.ini, line 2: url must not hold a user name or password", L""},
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
    {"ca_not_utf8", "[gateway]\r\nca = \xC3\r\n", L"TELVORA.ini, line 2: ca is not UTF-8 text",
     L""},
    {"ca_twice", "[gateway]\r\nca = a.pem\r\nca = b.pem\r\n",
     L"TELVORA.ini, line 3: ca is given twice", L""},
    {"too_big", std::string(64 * 1024 + 1, ';'), L"TELVORA.ini is too big to be a configuration",
     L""},
};

INSTANTIATE_TEST_SUITE_P(Files, Configuration, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigurationFolderUnknown, FailsEveryTransactionSayingSo) {
    telvora::HistoryBacklog backlog;
    telvora::GatewayChoice choice = telvora::chooseGateway(L"", backlog);
    EXPECT_EQ(choice.gateway, nullptr);
    EXPECT_EQ(choice.problem, L"the library's folder is unknown");
}

} // namespace
