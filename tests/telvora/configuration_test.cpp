// TELVORA.ini beside the library: no file or no url keeps the embedded gateway; a file that
// is wrong fails every transaction (-1, nothing stored) and the about display says what is
// wrong with it.
#include "tests/telvora/harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

using namespace telvora_test;

namespace {

TEST(TelvoraConfiguration, AWrongFileFailsEveryTransactionAndTheAboutDisplaySaysWhy) {
    const struct {
        const char* what;
        std::optional<std::string> ini;
        int32_t status;
        std::wstring about; // a text the about display shows
    } cases[] = {
        {"no file", std::nullopt, 0, L"Gateway in use: embedded gateway"},
        {"no url", "; nothing yet\r\n[gateway]\r\n[other]\r\nx=1\r\n", 0,
         L"Gateway in use: embedded gateway"},
        {"not key = value", "[gateway]\r\nurl http://a/b\r\n", -1,
         L"TELVORA.ini, line 2: expected key = value"},
        {"unknown setting", "[gateway]\r\nulr = http://a/b\r\n", -1,
         L"TELVORA.ini, line 2: unknown setting \"ulr\""},
        {"not http", "[gateway]\r\nurl = ftp://a/b\r\n", -1,
         L"TELVORA.ini, line 2: url must start with http:// or https://"},
        // Not an address, or one without a server: either way the line is named.
        {"no server", "[gateway]\r\nurl = http:///b\r\n", -1, L"TELVORA.ini, line 2: url "},
        {"credentials in the address", "\n[gateway]\nurl = http://u:p@a/b\n", -1,
         L"TELVORA.ini, line 3: url must not hold a user name or password"},
        {"empty url", "[gateway]\r\nurl =\r\n", -1, L"TELVORA.ini, line 2: url is empty"},
        {"url twice", "[gateway]\r\nurl = http://a/b\r\nurl = http://c/d\r\n", -1,
         L"TELVORA.ini, line 3: url is given twice"},
        {"unclosed section", "[gateway\r\n", -1,
         L"TELVORA.ini, line 1: a section name must end with ]"},
        // The CA for https: a file that cannot be used fails every send, whatever the url.
        {"ca file missing", "[gateway]\r\nurl = https://a/b\r\nca = no-such-ca.pem\r\n", -1,
         L"TELVORA.ini, line 3: the ca file no-such-ca.pem cannot be read"},
        {"ca file that is no certificate", "[gateway]\r\nca = TELVORA.dll\r\nurl = https://a/b\r\n",
         -1, L"TELVORA.ini, line 2: the ca file TELVORA.dll holds no certificate"},
        {"empty ca", "[gateway]\r\nurl = https://a/b\r\nca =\r\n", -1,
         L"TELVORA.ini, line 3: ca is empty"},
        {"ca twice", "[gateway]\r\nca = a.pem\r\nca = b.pem\r\n", -1,
         L"TELVORA.ini, line 3: ca is given twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CopiedLibrary copy(c.ini);
        {
            Library library((copy.folder / L"TELVORA.dll").c_str());
            ASSERT_TRUE(library.ok());
            EXPECT_EQ(library.transact("+40 700 000 001", "1234", "+40 700 000 002", "hi"),
                      c.status);
            EXPECT_EQ(copy.home.files().empty(), c.status != 0);
            std::wstring about = aboutOf(library);
            EXPECT_NE(about.find(c.about), std::wstring::npos)
                << std::string(about.begin(), about.end());
            library.unload();
            EXPECT_TRUE(waitFor([&] {
                return GetModuleHandleW((copy.folder / L"TELVORA.dll").c_str()) == nullptr;
            }));
        }
    }
}

// A url names the HTTP gateway, which the about display shows with its address.
TEST(TelvoraConfiguration, AUrlNamesTheGatewayOverHttp) {
    CopiedLibrary copy("[Gateway]\r\n  URL = https://sms.example.net/cgi-bin/sendsms  \r\n");
    Library library((copy.folder / L"TELVORA.dll").c_str());
    ASSERT_TRUE(library.ok());
    std::wstring about = aboutOf(library);
    EXPECT_NE(about.find(L"Gateway in use: SMS gateway at https://sms.example.net/cgi-bin/sendsms"),
              std::wstring::npos)
        << std::string(about.begin(), about.end());
}

} // namespace
