// TELVORA.dll's store on a volume that is full, a small file system of its own that
// with-small-volume.sh mounted (its Windows path in SMALL_VOLUME). A send that cannot be
// written fails, says why in the about display, and leaves every history byte for byte as it
// was; once there is room again, the histories hold only the messages that went. A real
// gateway's send goes whether its line can be written or not (it is kept meanwhile), also when
// the volume fills in the middle of it.
#include "tests/telvora/accepting_gateway.h"
#include "tests/telvora/harness.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace telvora_test;

namespace {

constexpr const char* own = "+40 700 900001";
constexpr const char* destination = "+40 700 900002";
// tmpfs hands out room a page at a time.
constexpr size_t pageSize = 4096;

std::filesystem::path smallVolume() {
    wchar_t path[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"SMALL_VOLUME", path, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::filesystem::path(std::wstring(path, n))
                                 : std::filesystem::path();
}

class TelvoraFullVolume : public ::testing::Test {
  protected:
    void SetUp() override {
        volume = smallVolume();
        if (volume.empty())
            GTEST_SKIP() << "run through tests/telvora/with-small-volume.sh";
        ASSERT_TRUE(library.ok());
        // The store's folder on the small volume.
        std::filesystem::create_directories(volume / "home");
        SetEnvironmentVariableW(L"TELVORA_HOME", (volume / "home").c_str());
    }
    void TearDown() override {
        library.unload();
        EXPECT_TRUE(waitFor([] { return !loaded(); }));
        SetEnvironmentVariableW(L"TELVORA_HOME", nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(volume / "home", ignored);
        std::filesystem::remove(filler(), ignored);
    }

    std::filesystem::path filler() const { return volume / "filler"; }
    std::filesystem::path fileOf(const char* account) const {
        return volume / "home" / (std::string("history-") + account + ".txt");
    }

    // Fills the volume to its last byte; true when it is full (a write was refused).
    bool fill() {
        HANDLE file = CreateFileW(filler().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        std::string block(64 * 1024, 'f');
        bool full = false;
        for (DWORD size : {64u * 1024u, 4096u, 1u}) {
            for (;;) {
                DWORD written = 0;
                if (!WriteFile(file, block.data(), size, &written, nullptr) || written < size) {
                    full = true;
                    break;
                }
            }
        }
        CloseHandle(file);
        return full;
    }

    // Both histories, as they are in the files.
    std::vector<std::string> files() const {
        return {bytesOf(fileOf("+40700900001")), bytesOf(fileOf("+40700900002"))};
    }

    std::vector<std::string> fetch(const char* number) {
        EXPECT_EQ(library.transact(number, "1234", "", "", api::RequestKind::FetchHistory), 0);
        return lines(library.history());
    }

    std::filesystem::path volume;
    LoadedLibrary library;
};

TEST_F(TelvoraFullVolume, AFailedSendLeavesTheHistoryAsItWasAndOnlyRealMessagesShowAfterwards) {
    ASSERT_EQ(library.transact(own, "1234", destination, "first"), 0);
    // The sender's file gets a line that leaves 600 bytes of room in its last page.
    const std::string prefix = "2024-05-01 12:00:00, to +40700900003, ";
    std::string padding;
    {
        size_t size = std::filesystem::file_size(fileOf("+40700900001"));
        size_t rest = pageSize - size % pageSize;
        if (rest < 700)
            rest += pageSize;
        padding = prefix + std::string(rest - 600 - prefix.size() - 2, 'p');
        std::ofstream(fileOf("+40700900001"), std::ios::binary | std::ios::app)
            << padding << "\r\n";
        ASSERT_EQ(std::filesystem::file_size(fileOf("+40700900001")) % pageSize, pageSize - 600);
    }
    auto before = files();
    ASSERT_TRUE(fill());

    // The longest text a message may take (ten SMS): part of its line would fit in the room
    // left in the file's last page.
    EXPECT_EQ(library.transact(own, "1234", destination, std::string(1530, 'm').c_str()), -1);
    EXPECT_EQ(files(), before) << "a failed send changed a history";
    // The user is told why, in the system's words for a full disk.
    std::wstring about = aboutOf(library);
    EXPECT_NE(about.find(L"Last transaction failed: the history cannot be written, so nothing was "
                         L"sent: "),
              std::wstring::npos)
        << ::testing::PrintToString(about);

    std::filesystem::remove(filler());
    ASSERT_EQ(library.transact(own, "1234", destination, "second"), 0);
    auto sent = fetch(own);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(sent[0].ends_with(", to +40700900002, second  [1 SMS]")) << sent[0];
    EXPECT_EQ(sent[1], padding);
    EXPECT_TRUE(sent[2].ends_with(", to +40700900002, first  [1 SMS]")) << sent[2];
    auto received = fetch(destination);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_TRUE(received[0].ends_with(", from +40700900001, second  [1 SMS]")) << received[0];
    EXPECT_TRUE(received[1].ends_with(", from +40700900001, first  [1 SMS]")) << received[1];
}

TEST_F(TelvoraFullVolume, ASendIsUndoneInTheSendersHistoryWhenTheDestinationsCannotTakeIt) {
    ASSERT_EQ(library.transact(own, "1234", destination, "first"), 0);
    // The destination's file fills its last page exactly, the sender's has room in its own:
    // the sender's line goes in (it is written first), the destination's cannot.
    {
        size_t size = std::filesystem::file_size(fileOf("+40700900002"));
        size_t rest = pageSize - size % pageSize;
        if (rest < 64)
            rest += pageSize;
        std::string prefix = "2024-05-01 12:00:00, from +40700900001, ";
        std::ofstream(fileOf("+40700900002"), std::ios::binary | std::ios::app)
            << prefix << std::string(rest - prefix.size() - 2, 'p') << "\r\n";
        ASSERT_EQ(std::filesystem::file_size(fileOf("+40700900002")) % pageSize, 0u);
    }
    auto before = files();
    ASSERT_TRUE(fill());

    EXPECT_EQ(library.transact(own, "1234", destination, "only half delivered"), -1);
    EXPECT_EQ(files(), before) << "the sender's history kept a message that did not go";

    std::filesystem::remove(filler());
    ASSERT_EQ(library.transact(own, "1234", destination, "second"), 0);
    auto sent = fetch(own);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0].ends_with(", second  [1 SMS]"));
    EXPECT_EQ(fetch(destination).size(), 3u);
}

// A copy of the library (not on the small volume) whose TELVORA.ini names a gateway over HTTP.
struct LibraryOverHttp {
    AcceptingGateway gateway;
    std::filesystem::path folder;
    explicit LibraryOverHttp(const std::wstring& label) {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::filesystem::path(temp) /
                 (L"telvora-full-" + label + L"-" + std::to_wstring(GetCurrentProcessId()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(TELVORA_DLL_PATH, folder / L"TELVORA.dll");
        std::ofstream(folder / L"TELVORA.ini", std::ios::binary)
            << "[gateway]\r\nurl = " << gateway.url() << "\r\n";
    }
    ~LibraryOverHttp() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::wstring dll() const { return (folder / L"TELVORA.dll").wstring(); }
};

// A text of more than half a page, so that its outcome's line cannot go into the room left in
// the file's page: 1100 times é in the ANSI code page, one GSM character, two bytes of UTF-8.
std::string moreThanHalfAPage() {
    std::string text;
    for (int i = 0; i < 1100; ++i)
        text += "\xE9";
    return text;
}

// A send of text over http that fills the volume midway: the gateway holds its answer until
// fill() has filled the volume, then takes every SMS, and the send ends 0.
void sendFillingTheVolumeMidway(LibraryOverHttp& http, LoadedLibrary& sender,
                                const std::string& text, const std::function<bool()>& fill) {
    http.gateway.answerAt = GetTickCount64() + 60000;
    sender.setProxy("", "", "");
    sender.send(own, "1234", destination, text.c_str(), api::RequestKind::Send, nullptr);
    ASSERT_TRUE(waitFor([&] { return http.gateway.asked(); }));
    ASSERT_TRUE(fill());
    http.gateway.answerAt = 0;
    ASSERT_EQ(sender.waitForEnd(), 0);
}

// The volume is full before the send: its lines cannot be written, marked as being sent or
// otherwise, and the send goes all the same (the gateway takes it); its line is kept and
// written once there is room.
TEST_F(TelvoraFullVolume, AGatewaysSendGoesWhenTheVolumeIsFullAtItsStart) {
    LibraryOverHttp http(L"start");
    LoadedLibrary sender(http.dll().c_str());
    ASSERT_TRUE(sender.ok());
    ASSERT_TRUE(fill());
    EXPECT_EQ(sender.transact(own, "1234", destination, "while full"), 0);
    EXPECT_EQ(http.gateway.accepted(), 1);
    EXPECT_NE(aboutOf(sender).find(L"The history is behind: 1 sent message"), std::wstring::npos);

    std::filesystem::remove(filler());
    ASSERT_EQ(sender.transact(own, "1234", "", "", api::RequestKind::FetchHistory), 0);
    auto history = lines(sender.history());
    ASSERT_EQ(history.size(), 1u);
    EXPECT_TRUE(history[0].ends_with(", to +40700900002, while full  [0: Accepted for delivery]  "
                                     "[1 SMS]"))
        << history[0];
}

// The volume fills after the send's line went in, marked as being sent: the outcome's line
// cannot be written, so that line stays, held by the library's backlog (it reads as not recorded
// yet, not as cut off); once there is room, the outcome takes its place. Its text fills more
// than half a page, so that the outcome's line cannot go into the room left in the file's page.
TEST_F(TelvoraFullVolume, AGatewaysSendThatFillsTheVolumeMidwayIsRecordedOnceThereIsRoom) {
    LibraryOverHttp http(L"midway");
    LoadedLibrary sender(http.dll().c_str());
    ASSERT_TRUE(sender.ok());
    const std::string text = moreThanHalfAPage();
    ASSERT_NO_FATAL_FAILURE(
        sendFillingTheVolumeMidway(http, sender, text, [this] { return fill(); }));
    EXPECT_EQ(http.gateway.accepted(), 8) << "8 SMS";
    EXPECT_NE(aboutOf(sender).find(L"The history is behind: 1 sent message"), std::wstring::npos);

    ASSERT_EQ(sender.transact(own, "1234", "", "", api::RequestKind::FetchHistory), 0);
    auto history = lines(sender.history());
    ASSERT_EQ(history.size(), 1u);
    EXPECT_TRUE(history[0].ends_with("  [sending, outcome not recorded yet]")) << history[0];

    std::filesystem::remove(filler());
    ASSERT_EQ(sender.transact(own, "1234", "", "", api::RequestKind::FetchHistory), 0);
    history = lines(sender.history());
    ASSERT_EQ(history.size(), 1u);
    EXPECT_TRUE(history[0].ends_with(", to +40700900002, " + text +
                                     "  [0: Accepted for delivery]  [8 SMS]"))
        << history[0];
    EXPECT_EQ(aboutOf(sender).find(L"behind"), std::wstring::npos);
}

// As above, but the library goes (its program ends) while the volume is still full: the outcome
// waiting in its backlog goes with it. Its line says no more than is known, that the outcome was
// not recorded: the send itself had ended with 0.
TEST_F(TelvoraFullVolume, AnOutcomeThatNeverFoundRoomReadsAsNotRecorded) {
    LibraryOverHttp http(L"never");
    const std::string text = moreThanHalfAPage();
    {
        LoadedLibrary sender(http.dll().c_str());
        ASSERT_TRUE(sender.ok());
        ASSERT_NO_FATAL_FAILURE(
            sendFillingTheVolumeMidway(http, sender, text, [this] { return fill(); }));
    }
    ASSERT_TRUE(waitFor([&] { return GetModuleHandleW(http.dll().c_str()) == nullptr; }));
    std::filesystem::remove(filler());
    auto history = fetch(own);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_TRUE(history[0].ends_with(", to +40700900002, " + text + "  [outcome not recorded]"))
        << history[0];
}

} // namespace
