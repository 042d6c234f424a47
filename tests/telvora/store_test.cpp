// The history store on its own: where it lives, which file names an account can produce, the
// order and form of a fetched history, and two writers at once.
#include "telvora/store/history_store.h"
#include "tests/telvora/harness.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <shlobj.h>
#include <thread>

using namespace telvora_test;
using namespace std::string_literals;
using telvora::Direction;
using telvora::HistoryStore;

namespace {

SYSTEMTIME at(WORD hour, WORD minute) {
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 5;
    t.wDay = 1;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = 9;
    return t;
}

TEST(TelvoraStore, LivesInTheRoamingApplicationDataFolderUnlessTelvoraHomeIsSet) {
    SetEnvironmentVariableW(L"TELVORA_HOME", nullptr);
    PWSTR appData = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &appData)));
    std::wstring expected = std::wstring(appData) + L"\\TELVORA";
    CoTaskMemFree(appData);
    EXPECT_EQ(HistoryStore::defaultFolder(), expected);

    ScratchHome home;
    EXPECT_EQ(HistoryStore::defaultFolder(), home.path().wstring());
}

// The first line makes the store's folder, and the folders it is in, when they are missing.
struct FolderCase {
    const char* name;
    const wchar_t* folder; // inside a scratch folder that exists
    bool written;
};
const FolderCase folderCases[] = {
    {"Existing", L"", true},
    {"Missing", L"\\TELVORA", true},
    {"MissingThreeDeep", L"\\a\\b\\TELVORA", true},
    {"EndingInABackslash", L"\\a\\b\\", true},
    {"UnderAFile", L"\\file\\TELVORA", false},
};

class TelvoraStoreFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(TelvoraStoreFolder, IsMadeWhenMissing) {
    ScratchHome home;
    std::filesystem::create_directories(home.path());
    std::ofstream(home.path() / "file") << "not a folder";
    HistoryStore store(home.path().wstring() + GetParam().folder);
    DWORD error = ERROR_SUCCESS;
    EXPECT_EQ(store.append("0170", "a line", &error), GetParam().written);
    if (GetParam().written) {
        std::string history;
        ASSERT_TRUE(store.read("0170", history));
        EXPECT_EQ(history, "a line");
    } else {
        EXPECT_NE(error, static_cast<DWORD>(ERROR_SUCCESS)) << "a failure without a reason";
    }
}
INSTANTIATE_TEST_SUITE_P(Folders, TelvoraStoreFolder, ::testing::ValuesIn(folderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TelvoraStore, AnAccountNumberNamesAFileInTheFolder) {
    HistoryStore store(L"C:\\store");
    EXPECT_EQ(store.fileOf("+491701234567"), L"C:\\store\\history-+491701234567.txt");
    EXPECT_EQ(store.fileOf("01517654321"), L"C:\\store\\history-01517654321.txt");
}

class TelvoraStoreNotAnAccount : public ::testing::TestWithParam<const char*> {};

TEST_P(TelvoraStoreNotAnAccount, NamesNoFile) {
    EXPECT_EQ(HistoryStore(L"C:\\store").fileOf(GetParam()), L"");
}

INSTANTIATE_TEST_SUITE_P(Texts, TelvoraStoreNotAnAccount,
                         ::testing::Values("", "..\\..\\evil", "12/../34", "C:\\x", "4917:stream",
                                           "CON", "49+170", "+", "1 2",
                                           "123456789012345678901234567890123"));

struct Line {
    const char* name;
    SYSTEMTIME when;
    Direction direction;
    const char* number;
    const char* text;
    const char* line;
};

class TelvoraStoreLine : public ::testing::TestWithParam<Line> {};

TEST_P(TelvoraStoreLine, HoldsTimeDirectionNumberAndTextOnOneLine) {
    const Line& c = GetParam();
    EXPECT_EQ(telvora::historyLine(c.when, c.direction, c.number, c.text), c.line);
}

const Line historyLines[] = {
    {"sent", at(7, 5), Direction::Sent, "+4915176", "Hi there",
     "2024-05-01 07:05:09, to +4915176, Hi there"},
    {"breaks_and_tabs_as_blanks", at(7, 5), Direction::Sent, "+4915176", "Hi\r\nthere\tyou",
     "2024-05-01 07:05:09, to +4915176, Hi  there you"},
    {"received_empty", at(23, 59), Direction::Received, "0170", "",
     "2024-05-01 23:59:09, from 0170, "},
    {"lone_line_feed", at(0, 0), Direction::Received, "0170", "a\nb",
     "2024-05-01 00:00:09, from 0170, a b"},
};

INSTANTIATE_TEST_SUITE_P(Lines, TelvoraStoreLine, ::testing::ValuesIn(historyLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TelvoraStore, ReadGivesNewestFirstWithCrLfBetweenAndSkipsAnUnfinishedLine) {
    ScratchHome home;
    HistoryStore store(home.path().wstring());
    std::string history = "left over";
    ASSERT_TRUE(store.read("0170", history));
    EXPECT_EQ(history, "") << "an account without a file has an empty history";

    ASSERT_TRUE(store.append("0170", "one"));
    ASSERT_TRUE(store.append("0170", "two"));
    ASSERT_TRUE(store.append("0170", ""));
    ASSERT_TRUE(store.append("0170", "four"));
    ASSERT_TRUE(store.read("0170", history));
    EXPECT_EQ(history, "four\r\n\r\ntwo\r\none");
}

// Whatever a writer hands in, the file holds valid UTF-8 and no control characters: a byte that
// begins no valid UTF-8 sequence becomes U+FFFD, a control character a blank; a valid line goes
// in as it is. (A line that is not UTF-8 would be read whole in the legacy code page, the
// user's own text in it garbled.)
struct Stored {
    const char* name;
    std::string given, kept;
};

void PrintTo(const Stored& c, std::ostream* out) {
    *out << c.name;
}

class TelvoraStoreStoredLine : public ::testing::TestWithParam<Stored> {};

TEST_P(TelvoraStoreStoredLine, IsValidUtf8WithoutControlCharacters) {
    ScratchHome home;
    HistoryStore store(home.path().wstring());
    ASSERT_TRUE(store.append("0170", GetParam().given));
    std::ifstream in(std::filesystem::path(store.fileOf("0170")), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), GetParam().kept + "\r\n");
    std::string history;
    ASSERT_TRUE(store.read("0170", history));
    EXPECT_EQ(history, GetParam().kept);
}

const std::string fffd = "\xEF\xBF\xBD";
const Stored storedLines[] = {
    {"valid_utf8_as_it_is", "\xC8\x98tiu c\xC4\x83 a\xC8\x9Bi venit \xF0\x9F\x98\x80 \xE2\x82\xAC",
     "\xC8\x98tiu c\xC4\x83 a\xC8\x9Bi venit \xF0\x9F\x98\x80 \xE2\x82\xAC"},
    {"a_latin1_byte", "0: Accept\xE9 pour livraison", "0: Accept" + fffd + " pour livraison"},
    {"a_sequence_cut_at_the_end", "ab\xC8", "ab" + fffd},
    {"a_lone_continuation_byte", "\x80x", fffd + "x"},
    {"an_overlong_form",
     "a\xC0\xAF"
     "b",
     "a" + fffd + fffd + "b"},
    {"a_surrogate", "a\xED\xA0\x80", "a" + fffd + fffd + fffd},
    {"past_u10ffff", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
    {"control_characters_as_blanks", "a\0b\r\nc\td\x1F"s, "a b  c d "},
};

INSTANTIATE_TEST_SUITE_P(Lines, TelvoraStoreStoredLine, ::testing::ValuesIn(storedLines),
                         [](const auto& info) { return std::string(info.param.name); });

// A line cut short (a crash, a copy) is neither shown nor glued to the next one, nor made a
// line of its own by it: it is closed with a bare LF, which no line of the history ends in.
struct Fragment {
    const char* name;
    const char* bytes;
    const char* historyAfter; // once the next line is written
};

class TelvoraStoreCutLine : public ::testing::TestWithParam<Fragment> {};

TEST_P(TelvoraStoreCutLine, IsNotShownAndTheNextLineStandsAlone) {
    ScratchHome home;
    HistoryStore store(home.path().wstring());
    const auto file = home.path() / "history-0170.txt";
    const std::string whole = "one\r\ntwo\r\n\r\nfour\r\n";
    std::filesystem::create_directories(home.path());
    std::ofstream(file, std::ios::binary) << whole << GetParam().bytes;
    std::string history;
    ASSERT_TRUE(store.read("0170", history));
    EXPECT_EQ(history, "four\r\n\r\ntwo\r\none");
    ASSERT_TRUE(store.append("0170", "five"));
    ASSERT_TRUE(store.read("0170", history));
    std::string bytes;
    std::getline(std::ifstream(file, std::ios::binary), bytes, '\0');
    EXPECT_EQ(bytes, whole + GetParam().bytes + "\nfive\r\n");
    EXPECT_EQ(history, GetParam().historyAfter);
}

const Fragment fragments[] = {
    {"cut_in_the_text", "cut sh", "five\r\nfour\r\n\r\ntwo\r\none"},
    // Only a fragment that lacked nothing but its LF was a whole line.
    {"cut_before_the_line_feed", "cut short\r", "five\r\ncut short\r\nfour\r\n\r\ntwo\r\none"},
};

INSTANTIATE_TEST_SUITE_P(Fragments, TelvoraStoreCutLine, ::testing::ValuesIn(fragments),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TelvoraStore, LongHistoriesAndLongLinesComeBackWhole) {
    // The store reads long files a piece at a time (a piece is smaller than the fetch cap):
    // lines across the pieces' borders, and one line longer than a piece, must come back whole
    // and in order. The whole history fits in the cap.
    ScratchHome home;
    HistoryStore store(home.path().wstring());
    std::vector<std::string> written;
    size_t total = 0;
    for (int i = 0;; ++i) {
        std::string line = "line " + std::to_string(i) + " " + std::string(i % 97, 'x');
        if (i == 100)
            line = std::string(HistoryStore::fetchCap / 2, 'L');
        if (total + line.size() + 2 > HistoryStore::fetchCap)
            break;
        ASSERT_TRUE(store.append("0170", line));
        written.push_back(line);
        total += line.size() + 2;
    }
    ASSERT_GT(written.size(), 200u);
    std::string expected;
    for (auto it = written.rbegin(); it != written.rend(); ++it)
        expected += (it == written.rbegin() ? "" : "\r\n") + *it;
    std::string history;
    ASSERT_TRUE(store.read("0170", history));
    EXPECT_TRUE(history == expected) << "lengths " << history.size() << " and " << expected.size();
}

// What a fetch shows of a line longer than the cap (only a damaged file holds one): its start,
// cut where a character starts, and a mark that says so.
std::string cutShown(const std::string& line, size_t shown = 1024) {
    return line.substr(0, shown) + "... [cut: a damaged line of " + std::to_string(line.size()) +
           " bytes]";
}

// A line longer than the reader's piece (it grows its piece until the line fits or can never
// fit), below two newer lines: it comes back whole when it fits in what the cap leaves, else
// it and all before it stay out; a line that could never fit, even alone, shows cut, and the
// lines before it follow. The newer lines come back in every case.
enum class Shown { Whole, LeftOut, Cut };

struct LongLine {
    const char* name;
    ptrdiff_t overWhatIsLeft; // its length against what the newer lines leave of the cap
    Shown shown;
};

class TelvoraStoreLineOfManyPieces : public ::testing::TestWithParam<LongLine> {};

TEST_P(TelvoraStoreLineOfManyPieces, ComesBackWholeOrNotAtAllOrCutWhenItCouldNeverFit) {
    ScratchHome home;
    HistoryStore store(home.path().wstring());
    const std::string newer = "newer 2\r\nnewer 1";
    const size_t left = HistoryStore::fetchCap - newer.size() - 2;
    const std::string line(left + GetParam().overWhatIsLeft, 'L');
    std::filesystem::create_directories(home.path());
    std::ofstream(std::filesystem::path(store.fileOf("0170")), std::ios::binary)
        << "old\r\n"
        << line << "\r\nnewer 1\r\nnewer 2\r\n";
    std::string history;
    ASSERT_TRUE(store.read("0170", history));
    const std::string expected = GetParam().shown == Shown::Whole ? newer + "\r\n" + line
                                 : GetParam().shown == Shown::Cut
                                     ? newer + "\r\n" + cutShown(line) + "\r\nold"
                                     : newer;
    EXPECT_TRUE(history == expected) << "lengths " << history.size() << " and " << expected.size()
                                     << "; begins " << history.substr(0, 80);
}

const LongLine longLines[] = {
    {"filling_the_cap", 0, Shown::Whole},
    {"a_byte_too_long", 1, Shown::LeftOut},
    // The newer lines and their CR LF take 18 bytes.
    {"a_byte_over_the_cap_alone", 18 + 1, Shown::Cut},
    {"four_caps_long", 3 * static_cast<ptrdiff_t>(HistoryStore::fetchCap), Shown::Cut},
};

INSTANTIATE_TEST_SUITE_P(Lines, TelvoraStoreLineOfManyPieces, ::testing::ValuesIn(longLines),
                         [](const auto& info) { return std::string(info.param.name); });

// A damaged file (a crash, a disk's fault, a copy cut short) must not hide the lines that are
// whole: a NUL in a line goes out as a blank (the caller reads up to the first NUL); the newest
// line longer than the cap shows cut, whatever the reader's pieces; one that has no CR LF (never
// finished, or closed with a bare LF) does not show. The older line shows in every case.
struct Damage {
    const char* name;
    std::string newest; // the file's bytes after "older\r\n"
    std::string shown;  // what a fetch shows before "\r\nolder"
};

void PrintTo(const Damage& c, std::ostream* out) {
    *out << c.name;
}

class TelvoraStoreDamagedLine : public ::testing::TestWithParam<Damage> {};

TEST_P(TelvoraStoreDamagedLine, HidesNoOlderLine) {
    ScratchHome home;
    HistoryStore store(home.path().wstring());
    std::filesystem::create_directories(home.path());
    std::ofstream(std::filesystem::path(store.fileOf("0170")), std::ios::binary)
        << "older\r\n"
        << GetParam().newest;
    std::string history;
    ASSERT_TRUE(store.read("0170", history));
    const std::string expected =
        GetParam().shown.empty() ? "older" : GetParam().shown + "\r\nolder";
    EXPECT_TRUE(history == expected) << "lengths " << history.size() << " and " << expected.size()
                                     << "; begins " << history.substr(0, 80);
    EXPECT_EQ(history.find('\0'), std::string::npos);
}

const std::string overCap(HistoryStore::fetchCap + 1, 'L');
const std::string fourCaps(4 * HistoryStore::fetchCap, 'L');
// Two-byte characters after one byte: byte 1024, where the cut falls, is a character's second.
const std::string twoByteCharacters = [] {
    std::string line = "x";
    while (line.size() <= HistoryStore::fetchCap)
        line += "\xC3\xA9"; // é
    return line;
}();

const Damage damages[] = {
    {"nul_in_a_line", "new\0er\0\r\n"s, "new er "},
    {"nul_in_a_closed_fragment", "frag\0\nnewest\r\n"s, "newest"},
    {"newest_a_byte_over_the_cap", overCap + "\r\n", cutShown(overCap)},
    {"newest_four_caps", fourCaps + "\r\n", cutShown(fourCaps)},
    {"newest_four_caps_of_nul", std::string(4 * HistoryStore::fetchCap, '\0') + "\r\n",
     cutShown(std::string(4 * HistoryStore::fetchCap, ' '))},
    {"newest_four_caps_unfinished", fourCaps, ""},
    {"newest_four_caps_closed_with_a_bare_line_feed", fourCaps + "\n", ""},
    {"cut_where_a_character_starts", twoByteCharacters + "\r\n", cutShown(twoByteCharacters, 1023)},
};

INSTANTIATE_TEST_SUITE_P(Damages, TelvoraStoreDamagedLine, ::testing::ValuesIn(damages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TelvoraStore, WritersAtOnceKeepEveryLineWhole) {
    // Enough writers and lines that, without the writers taking turns, lines get lost.
    ScratchHome home;
    const int writers = 4, each = 500;
    auto writer = [&](char tag, bool& ok) {
        // A store of its own per writer: its own file handles, as in another process.
        HistoryStore store(home.path().wstring());
        ok = true;
        for (int i = 0; i < each; ++i)
            ok = store.append("0170", std::string(40, tag) + " " + std::to_string(i)) && ok;
    };
    bool ok[writers] = {};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back(writer, static_cast<char>('a' + w), std::ref(ok[w]));
    for (auto& t : threads)
        t.join();
    for (bool written : ok)
        EXPECT_TRUE(written);

    // The file itself, oldest first: the whole of it is longer than a fetch hands out.
    std::ifstream in(std::filesystem::path(HistoryStore(home.path().wstring()).fileOf("0170")),
                     std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string file = bytes.str();
    ASSERT_TRUE(file.ends_with("\r\n"));
    auto all = lines(file.substr(0, file.size() - 2));
    ASSERT_EQ(all.size(), static_cast<size_t>(writers * each)) << "lines lost";
    int next[writers] = {}; // each writer's lines count up
    for (auto& line : all) {
        int w = line.empty() ? -1 : line[0] - 'a';
        ASSERT_TRUE(w >= 0 && w < writers) << line;
        ASSERT_EQ(line, std::string(40, static_cast<char>('a' + w)) + " " + std::to_string(next[w]))
            << "torn or out of order";
        ++next[w];
    }
}

} // namespace
