// TELVORA.ini beside the library, through the DLL: the file it reads is the one in its own
// folder (and a CA file is found there too), a file that is wrong fails the transaction (-1,
// nothing stored) and the about display says what is wrong with it. Every case of the reader
// itself is a unit test of the core (core/configuration_test.cpp).
#include "tests/telvora/harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

using namespace telvora_test;

namespace {

struct WrongFile {
    const char* name;
    std::string ini;
    std::wstring about; // a text the about display shows
};

class TelvoraConfiguration : public ::testing::TestWithParam<WrongFile> {};

TEST_P(TelvoraConfiguration, AWrongFileFailsTheTransactionAndTheAboutDisplaySaysWhy) {
    const WrongFile& c = GetParam();
    CopiedLibrary copy(c.ini);
    Library library((copy.folder / L"TELVORA.dll").c_str());
    ASSERT_TRUE(library.ok());
    EXPECT_EQ(library.transact("+40 700 000 001", "1234", "+40 700 000 002", "hi"), -1);
    EXPECT_TRUE(copy.home.files().empty()) << "something was stored";
    std::wstring about = aboutOf(library);
    EXPECT_NE(about.find(c.about), std::wstring::npos) << std::string(about.begin(), about.end());
    library.unload();
    EXPECT_TRUE(waitFor(
        [&] { return GetModuleHandleW((copy.folder / L"TELVORA.dll").c_str()) == nullptr; }));
}

const WrongFile wrongFiles[] = {
    {"unknown_setting", "[gateway]\r\nulr = http://a/b\r\n",
     L"TELVORA.ini, line 2: unknown setting \"ulr\""},
    // Found beside the library: the library itself, which is no certificate.
    {"ca_file_beside_the_library", "[gateway]\r\nca = TELVORA.dll\r\nurl = https://a/b\r\n",
     L"TELVORA.ini, line 2: the ca file TELVORA.dll holds no certificate"},
};

INSTANTIATE_TEST_SUITE_P(Files, TelvoraConfiguration, ::testing::ValuesIn(wrongFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// A url names the HTTP gateway, which the about display shows with its address.
TEST(TelvoraConfigurationUrl, NamesTheGatewayOverHttp) {
    CopiedLibrary copy("[Gateway]\r\n  URL = https://sms.example.net/cgi-bin/sendsms  \r\n");
    Library library((copy.folder / L"TELVORA.dll").c_str());
    ASSERT_TRUE(library.ok());
    std::wstring about = aboutOf(library);
    EXPECT_NE(about.find(L"Gateway in use: SMS gateway at https://sms.example.net/cgi-bin/sendsms"),
              std::wstring::npos)
        << std::string(about.begin(), about.end());
}

} // namespace
