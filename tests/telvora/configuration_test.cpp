// TELVORA.ini beside the library, through the DLL: the file it reads is the one in its own
// folder (and a CA file is found there too), a file that is wrong fails the transaction (-1,
// nothing stored) and the about display says what is wrong with it. Every case of the reader
// itself is a unit test of the core (core/configuration_test.cpp).
#include "tests/telvora/harness.h"
#include "tests/telvora/ini_text.h"
#include "win/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>

using namespace telvora_test;

namespace {

struct WrongFile {
    const char* name;
    std::string ini;
    std::wstring about;                   // a text the about display shows
    const wchar_t* file = L"TELVORA.ini"; // the name the file is saved under
    std::string caFile = {};              // ca.pem beside it, when not empty
};

void PrintTo(const WrongFile& file, std::ostream* out) {
    *out << file.name;
}

class TelvoraConfiguration : public ::testing::TestWithParam<WrongFile> {};

TEST_P(TelvoraConfiguration, AWrongFileFailsTheTransactionAndTheAboutDisplaySaysWhy) {
    const WrongFile& c = GetParam();
    CopiedLibrary copy(std::nullopt);
    std::ofstream(copy.folder / c.file, std::ios::binary) << c.ini;
    if (!c.caFile.empty())
        std::ofstream(copy.folder / L"ca.pem", std::ios::binary) << c.caFile;
    LoadedLibrary library((copy.folder / L"TELVORA.dll").c_str());
    ASSERT_TRUE(library.ok());
    EXPECT_EQ(library.transact("+40 700 000 001", "1234", "+40 700 000 002", "hi"), -1);
    EXPECT_TRUE(copy.home.files().empty()) << "something was stored";
    std::wstring about = aboutOf(library);
    EXPECT_NE(about.find(c.about), std::wstring::npos) << ::testing::PrintToString(about);
    EXPECT_EQ(about.find(L"S3cret"), std::wstring::npos) << "the about display shows a key";
    library.unload();
    EXPECT_TRUE(waitFor(
        [&] { return GetModuleHandleW((copy.folder / L"TELVORA.dll").c_str()) == nullptr; }));
}

const WrongFile wrongFiles[] = {
    {"unknown_setting", "[gateway]\r\nulr = http://a/b\r\n",
     L"TELVORA.ini, line 2: unknown setting \"ulr\""},
    // A file that names no gateway: the user meant one, and the messages must not stay in the
    // embedded gateway as if they had gone out.
    {"misspelt_section", "[gatway]\r\nurl = http://127.0.0.1:9/send\r\n",
     L"TELVORA.ini, line 1: unknown section [gatway]"},
    {"url_above_any_section", "url = http://127.0.0.1:9/send\r\n",
     L"TELVORA.ini, line 1: \"url\" is outside a section"},
    {"ca_but_no_url", "[gateway]\r\nca = TELVORA.dll\r\n",
     L"TELVORA.ini, line 1: [gateway] names no url"},
    // Found beside the library: the library itself, which is no certificate.
    {"ca_file_beside_the_library", "[gateway]\r\nca = TELVORA.dll\r\nurl = https://a/b\r\n",
     L"TELVORA.ini, line 2: the ca file TELVORA.dll holds no certificate"},
    // Saved as Windows editors save it, and read as meant: here, to name its wrong line.
    {"utf16_file",
     ini_text::utf16File("; mine\r\n[gatway]\r\nurl = http://127.0.0.1:9/send\r\n", false),
     L"TELVORA.ini, line 2: unknown section [gatway]"},
    {"lone_cr_line_ends", "; mine\r[gateway]\rulr = http://127.0.0.1:9/send\r",
     L"TELVORA.ini, line 3: unknown setting \"ulr\""},
    // Notepad's "TELVORA.ini" is TELVORA.ini.txt, which Windows shows as TELVORA.ini.
    {"txt_instead_of_ini", ini_text::example(),
     L"there is no TELVORA.ini, but a TELVORA.ini.txt (Windows hides the .txt): rename it to "
     L"TELVORA.ini",
     L"TELVORA.ini.txt"},
    {"no_break_space_before_the_equals_sign",
     "[gateway]\r\nurl\xC2\xA0= http://127.0.0.1:9/send\r\n",
     L"TELVORA.ini, line 2: unknown setting \"url<U+00A0 no-break space>\""},
    // A key copied into the CA file with the certificate: named by its line, never shown.
    {"private_key_in_the_ca_file", "[gateway]\r\nurl = https://127.0.0.1:9/send\r\nca = ca.pem\r\n",
     L"TELVORA.ini, line 3: the ca file ca.pem holds, at its line 2, a \"PRIVATE KEY\" block, "
     L"which is no certificate",
     L"TELVORA.ini",
     "\r\n-----BEGIN PRIVATE KEY-----\r\nS3cretKeyMaterial\r\n-----END PRIVATE KEY-----\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Files, TelvoraConfiguration, ::testing::ValuesIn(wrongFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// Credentials written into TELVORA.ini's url, however the url is wrong: the file is refused,
// and no text that the library hands out or stores shows them (the about display, the fetched
// history, the store's files), nor does any file that it writes beside itself.
TEST(TelvoraConfigurationSecrets, NoCredentialOfTheUrlIsEverShownOrStored) {
    struct Hostile {
        const char* name;
        std::string line;   // of [gateway]
        std::wstring about; // what the about display says instead
    };
    const std::wstring theirPlace = L": the gateway's user name and password are the own number "
                                    L"and PIN typed in the program";
    const Hostile hostiles[] = {
        {"user part", "url = https://smsuser:SECRETPW-66@127.0.0.1:9/cgi-bin/sendsms",
         L"TELVORA.ini, line 2: url must not hold a user name or password" + theirPlace},
        {"user part, a blank in the path",
         "url = http://smsuser:SECRETPW-66@127.0.0.1:26601/cgi bin/sendsms",
         L"TELVORA.ini, line 2: url is not an address: http://***@127.0.0.1:26601/cgi bin/sendsms"},
        {"user part, a port out of range",
         "url = http://smsuser:SECRETPW-66@127.0.0.1:99999/cgi-bin/sendsms",
         L"TELVORA.ini, line 2: url is not an address: http://***@127.0.0.1:99999/cgi-bin/sendsms"},
        {"user part, a blank in the host",
         "url = http://smsuser:SECRETPW-66@exa mple.com/cgi-bin/sendsms",
         L"TELVORA.ini, line 2: url is not an address: http://***@exa mple.com/cgi-bin/sendsms"},
        {"a slash and a hash in the password", "url = http://smsuser:SECRET/PW#66@gw/s",
         L"TELVORA.ini, line 2: url is not an address: http://***@gw/s"},
        {"a no-break space in the password", "url = http://u:SECRET\xC2\xA0PW-66@gw/s",
         L"TELVORA.ini, line 2: url must not hold a user name or password" + theirPlace},
        {"the query, as GET gateways take it",
         "url = http://127.0.0.1:9/cgi-bin/sendsms?username=smsuser&password=SECRETPW-66",
         L"TELVORA.ini, line 2: url must not hold a user name or password in its query "
         L"(\"username=\")" +
             theirPlace},
        {"a PIN in the query", "url = http://127.0.0.1:9/send?to=1&Pin=SECRETPW-66",
         L"in its query (\"Pin=\")"},
        {"an escaped name in the query", "url = http://127.0.0.1:9/send?pass%77ord=SECRETPW-66",
         L"in its query (\"pass%77ord=\")"},
        {"after the hash", "url = http://127.0.0.1:9/send#password=SECRETPW-66",
         L"in its part after the # (\"password=\")"},
        {"the query, a blank in the path",
         "url = http://127.0.0.1:9/cgi bin/sendsms?user=smsuser&password=SECRETPW-66&to=1",
         L"TELVORA.ini, line 2: url is not an address: http://127.0.0.1:9/cgi "
         L"bin/sendsms?user=***&password=***&to=1"},
        {"an address where a setting belongs", "http://smsuser:SECRETPW-66@127.0.0.1:9/s?a=b",
         L"TELVORA.ini, line 2: unknown setting \"http://***@127.0.0.1:9/s?a\""},
        {"an address as the section", "[http://smsuser:SECRETPW-66@127.0.0.1:9/s]",
         L"TELVORA.ini, line 2: unknown section [http://***@127.0.0.1:9/s]"},
        {"an address as the ca file", "ca = http://smsuser:SECRETPW-66@127.0.0.1:9/ca.pem",
         L"TELVORA.ini, line 2: the ca file http://***@127.0.0.1:9/ca.pem cannot be read"},
    };
    for (const Hostile& h : hostiles) {
        SCOPED_TRACE(h.name);
        // A line that is no url comes with a good url: only that line can be wrong.
        const bool url = h.line.starts_with("url =");
        CopiedLibrary copy("[gateway]\r\n" + h.line + "\r\n" +
                           (url ? "" : "url = http://127.0.0.1:9/send\r\n"));
        LoadedLibrary library((copy.folder / L"TELVORA.dll").c_str());
        ASSERT_TRUE(library.ok());
        EXPECT_EQ(library.transact("+40 700 000 001", "1234", "+40 700 000 002", "hi"), -1);
        EXPECT_EQ(
            library.transact("+40 700 000 001", "1234", "", "", api::RequestKind::FetchHistory),
            -1);
        std::vector<std::pair<std::string, std::string>> texts = {
            {"the fetched history", library.history()}};
        std::wstring about = aboutOf(library);
        EXPECT_NE(about.find(h.about), std::wstring::npos) << ::testing::PrintToString(about);
        texts.emplace_back("the about display", win::utf8FromUtf16(about));
        for (auto& [path, bytes] : copy.home.files())
            texts.emplace_back(path.string(), bytes);
        for (auto& entry : std::filesystem::directory_iterator(copy.folder))
            if (entry.path().filename() != L"TELVORA.dll" &&
                entry.path().filename() != L"TELVORA.ini")
                texts.emplace_back(entry.path().string(), "(a file beside the library)");
        for (const auto& [where, text] : texts) {
            EXPECT_EQ(text.find("SECRET"), std::string::npos) << where << ": " << text;
            EXPECT_EQ(text.find("PW-66"), std::string::npos) << where << ": " << text;
        }
    }
}

// No file, an empty one, comments only or the example's untouched [gateway]: the embedded
// gateway takes the message and keeps it in the history.
TEST(TelvoraConfigurationEmbedded, FilesThatNameNothingKeepTheEmbeddedGateway) {
    // The example as shipped (CR LF), and saved by Notepad as "Unicode" and "Unicode big endian".
    const std::string example = ini_text::withLineEnds(ini_text::example(), "\r\n");
    const std::optional<std::string> files[] = {
        std::nullopt,
        "",
        "; mine\r\n# nothing yet\r\n",
        "; the example, copied\r\n[gateway]\r\n;url=https://sms.example.com/cgi-bin/sendsms\r\n",
        ini_text::utf16File(example, false),
        ini_text::utf16File(example, true)};
    for (const auto& ini : files) {
        SCOPED_TRACE(ini ? ::testing::PrintToString(ini->substr(0, 60)) : "(no file)");
        CopiedLibrary copy(ini);
        LoadedLibrary library((copy.folder / L"TELVORA.dll").c_str());
        ASSERT_TRUE(library.ok());
        EXPECT_EQ(library.transact("+40 700 000 001", "1234", "+40 700 000 002", "hi"), 0);
        EXPECT_FALSE(copy.home.files().empty()) << "the embedded gateway kept nothing";
        std::wstring about = aboutOf(library);
        EXPECT_NE(about.find(L"Gateway in use: embedded gateway"), std::wstring::npos)
            << std::string(about.begin(), about.end());
    }
}

// A proxy written as anything but host:port or http://host:port fails the transaction before
// it connects, and the about display says why (never repeating the text: it may hold a
// password).
TEST(TelvoraProxy, AProxyThatIsNotHostAndPortFailsAndTheAboutDisplaySaysWhy) {
    struct Wrong {
        const char* server;
        const wchar_t* about;
    };
    const Wrong wrongs[] = {
        {"socks5://127.0.0.1:1080", L"the proxy server must be an http:// proxy"},
        {"http://127.0.0.1:8080/proxy", L"the proxy server must be host:port, without a path"},
        {"u:Geheim-77@127.0.0.1:8080", L"the proxy server must not hold a user name"},
        {"127.0.0.1", L"the proxy server must be host:port: it has no port"},
    };
    CopiedLibrary copy(std::nullopt);
    LoadedLibrary library((copy.folder / L"TELVORA.dll").c_str());
    ASSERT_TRUE(library.ok());
    for (const Wrong& w : wrongs) {
        SCOPED_TRACE(w.server);
        library.setProxy(w.server, "", "");
        library.send("+40 700 000 001", "1234", "+40 700 000 002", "hi", api::RequestKind::Send,
                     nullptr);
        EXPECT_EQ(library.waitForEnd(), -1);
        std::wstring about = aboutOf(library);
        EXPECT_NE(about.find(w.about), std::wstring::npos)
            << std::string(about.begin(), about.end());
        EXPECT_EQ(about.find(L"Geheim"), std::wstring::npos) << "the about display shows a secret";
    }
    EXPECT_TRUE(copy.home.files().empty()) << "something was stored";
}

// A url names the HTTP gateway, which the about display shows with its address; also in the
// example with its url line uncommented, saved in UTF-16 with lines that end in a lone CR.
TEST(TelvoraConfigurationUrl, NamesTheGatewayOverHttp) {
    std::string example = ini_text::example();
    example.replace(example.find(";url="), 5, "url=");
    const std::pair<std::string, const wchar_t*> files[] = {
        {"[Gateway]\r\n  URL = https://sms.example.net/cgi-bin/sendsms  \r\n",
         L"Gateway in use: SMS gateway at https://sms.example.net/cgi-bin/sendsms"},
        {ini_text::utf16File(ini_text::withLineEnds(example, "\r"), true),
         L"Gateway in use: SMS gateway at https://sms.example.com/cgi-bin/sendsms"}};
    for (const auto& [ini, gateway] : files) {
        CopiedLibrary copy(ini);
        LoadedLibrary library((copy.folder / L"TELVORA.dll").c_str());
        ASSERT_TRUE(library.ok());
        std::wstring about = aboutOf(library);
        EXPECT_NE(about.find(gateway), std::wstring::npos) << ::testing::PrintToString(about);
    }
}

} // namespace
