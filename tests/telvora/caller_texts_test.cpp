// What a caller hands to TELVORA.dll, in a process whose ANSI code page is UTF-8 (this
// program's manifest makes it so, as the programs' manifests do). Bytes that are not UTF-8 are
// refused: -1, nothing sent or stored, and the about display says which text; nothing goes out
// as U+FFFD. A no-break space in a destination is quoted as what it is. And each way the
// embedded gateway fails says why.
#include "tests/telvora/harness.h"

#include <gtest/gtest.h>

#include <optional>

using namespace telvora_test;

namespace {

struct Refused {
    const char* name;
    const char* own = "+40 700 000 001";
    const char* pin = "1234";
    const char* destination = "+40 700 000 002";
    const char* text = "hi";
    const char* proxyUser = ""; // with a proxy server of 127.0.0.1:9 when not empty
    const char* proxyPassword = "";
    api::RequestKind kind = api::RequestKind::Send;
    std::wstring about;        // a text the about display shows
    const char* ini = nullptr; // TELVORA.ini beside the library; none: the embedded gateway
};

// A gateway that nothing answers: a text refused there never tried to reach it.
const char httpGateway[] = "[gateway]\r\nurl = http://127.0.0.1:9/cgi-bin/sendsms\r\n";

void PrintTo(const Refused& refused, std::ostream* out) {
    *out << refused.name;
}

class TelvoraCallerTexts : public ::testing::TestWithParam<Refused> {
  protected:
    void SetUp() override {
        ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8)) << "the test's manifest names UTF-8";
    }
};

TEST_P(TelvoraCallerTexts, AreRefusedWithAReasonAndNothingGoes) {
    const Refused& r = GetParam();
    CopiedLibrary copy(r.ini ? std::optional<std::string>(r.ini) : std::nullopt);
    LoadedLibrary library((copy.folder / L"TELVORA.dll").c_str());
    ASSERT_TRUE(library.ok());
    library.setProxy(*r.proxyUser ? "127.0.0.1:9" : "", r.proxyUser, r.proxyPassword);
    library.send(r.own, r.pin, r.destination, r.text, r.kind, nullptr);
    EXPECT_EQ(library.waitForEnd(), -1);
    EXPECT_TRUE(copy.home.files().empty()) << "something was stored";
    std::wstring about = aboutOf(library);
    EXPECT_NE(about.find(L"Last transaction failed: " + r.about), std::wstring::npos)
        << ::testing::PrintToString(about);
    EXPECT_EQ(about.find(L"Geheim"), std::wstring::npos) << "the about display shows a secret";
}

const Refused refused[] = {
    // Not UTF-8: Latin-1 as a program on a legacy code page would hand it, an overlong "/",
    // a surrogate encoded on its own (CESU-8), a character cut at the end.
    {.name = "latin1_text",
     .text = "caf\xE9",
     .about = L"the text holds bytes that are not UTF-8 text (the calling program's code "
              L"page); nothing was sent"},
    {.name = "overlong_text",
     .text = "a\xC0\xAF",
     .about = L"the text holds bytes that are not UTF-8"},
    {.name = "encoded_surrogates_text",
     .text = "\xED\xA0\xBD\xED\xB8\x80",
     .about = L"the text holds bytes that are not UTF-8"},
    {.name = "text_cut_in_a_character",
     .text = "ok \xE2\x82",
     .about = L"the text holds bytes that are not UTF-8"},
    {.name = "latin1_text_to_the_http_gateway",
     .text = "caf\xE9",
     .about = L"the text holds bytes that are not UTF-8 text",
     .ini = httpGateway},
    {.name = "latin1_no_break_space_in_the_destination",
     .destination = "+40 700 000 002\xA0",
     .about = L"the destination holds bytes that are not UTF-8 text"},
    {.name = "latin1_proxy_password",
     .proxyUser = "office",
     .proxyPassword = "Geheim\xE9",
     .about = L"the proxy password holds bytes that are not UTF-8 text"},
    {.name = "latin1_proxy_user",
     .proxyUser = "J\xFCrgen",
     .proxyPassword = "Geheim",
     .about = L"the proxy user name holds bytes that are not UTF-8 text"},
    // UTF-8, but a no-break space is not the blank that a number may hold: named, not hidden.
    {.name = "no_break_space_in_the_destination",
     .destination = "+40\xC2\xA0"
                    "700 000 002",
     .about = L"\"+40<U+00A0 no-break space>700 000 002\" in the destination is not a phone "
              L"number"},
    // The embedded gateway's own refusals.
    {.name = "own_number_not_a_number",
     .own = "+40 7OO 000 001",
     .about = L"the own number is not a phone number"},
    {.name = "blank_pin", .pin = "  ", .about = L"the PIN is blank"},
    {.name = "fetch_with_an_own_number_not_a_number",
     .own = "me",
     .kind = api::RequestKind::FetchHistory,
     .about = L"the own number is not a phone number"},
    {.name = "fetch_from_the_http_gateway_with_an_own_number_not_a_number",
     .own = "me",
     .kind = api::RequestKind::FetchHistory,
     .about = L"the own number is not a phone number",
     .ini = httpGateway},
};

INSTANTIATE_TEST_SUITE_P(Texts, TelvoraCallerTexts, ::testing::ValuesIn(refused),
                         [](const auto& info) { return std::string(info.param.name); });

// Valid UTF-8 of every script goes as it was given, and comes back so.
TEST(TelvoraCallerTextsUtf8, GoesAndIsKeptAsGiven) {
    ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
    CopiedLibrary copy(std::nullopt);
    LoadedLibrary library((copy.folder / L"TELVORA.dll").c_str());
    ASSERT_TRUE(library.ok());
    const std::string text = "\xC8\x98tiu c\xC4\x83 a\xC8\x9Bi venit \xF0\x9F\x98\x80";
    ASSERT_EQ(library.transact("+40 700 000 001", "1234", "+40 700 000 002", text.c_str()), 0);
    ASSERT_EQ(library.transact("+40 700 000 001", "1234", "", "", api::RequestKind::FetchHistory),
              0);
    std::vector<std::string> history = lines(library.history());
    ASSERT_EQ(history.size(), 1u);
    EXPECT_TRUE(history[0].ends_with(", to +40700000002, " + text + "  [1 SMS]")) << history[0];
}

// A history that another program holds open, sharing nothing, cannot be read: the fetch fails
// and says so.
TEST(TelvoraEmbeddedFailures, AHistoryThatCannotBeReadSaysSo) {
    CopiedLibrary copy(std::nullopt);
    LoadedLibrary library((copy.folder / L"TELVORA.dll").c_str());
    ASSERT_TRUE(library.ok());
    ASSERT_EQ(library.transact("+40 700 000 001", "1234", "+40 700 000 002", "hi"), 0);
    HANDLE held = CreateFileW((copy.home.path() / L"history-+40700000001.txt").c_str(),
                              GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(library.transact("+40 700 000 001", "1234", "", "", api::RequestKind::FetchHistory),
              -1);
    CloseHandle(held);
    std::wstring about = aboutOf(library);
    EXPECT_NE(about.find(L"Last transaction failed: the history cannot be read"),
              std::wstring::npos)
        << ::testing::PrintToString(about);
}

} // namespace
