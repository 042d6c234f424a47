// A TELVORA.dll that is not beside the program is never loaded, by any program:
// not from the program's current folder, not from a folder on PATH; whether a library lies
// beside the program (then that one is used) or none does (then each program behaves as
// without a library). The planted library leaves a mark when it is loaded.
#include "compact/compact_look.h"
#include "tests/driver/driver.h"
#include "tests/support/process_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace driver;
namespace fs = std::filesystem;

namespace {

enum class Program { Smsdesk, SmsdeskLinked, SmsdeskCompact };
enum class Planted { InCurrentFolder, OnPath };
enum class Beside { NoLibrary, TheLibrary };

struct Case {
    Program program;
    Planted planted;
    Beside beside;
};

const wchar_t* programPath(Program program) {
    switch (program) {
    case Program::Smsdesk:
        return SMSDESK_PATH;
    case Program::SmsdeskLinked:
        return SMSDESK_LINKED_PATH;
    case Program::SmsdeskCompact:
        break;
    }
    return COMPACT_PATH;
}

std::string caseName(const testing::TestParamInfo<Case>& info) {
    const Case& c = info.param;
    std::string name = c.program == Program::Smsdesk         ? "Smsdesk"
                       : c.program == Program::SmsdeskLinked ? "SmsdeskLinked"
                                                             : "SmsdeskCompact";
    name += c.planted == Planted::InCurrentFolder ? "_PlantedInCurrentFolder" : "_PlantedOnPath";
    name += c.beside == Beside::TheLibrary ? "_LibraryBeside" : "_NoLibraryBeside";
    return name;
}

std::wstring environment(const wchar_t* name) {
    std::wstring value(32768, L'\0');
    DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    value.resize(n < value.size() ? n : 0);
    return value;
}

// One program in scratch/program (with the fake library beside it, or nothing), started in
// scratch/current; the planted library lies in scratch/current or in scratch/path, which
// leads the program's PATH.
struct Started {
    Scratch scratch{processtest::currentTestName()};
    std::unique_ptr<Process> process;

    explicit Started(const Case& c) {
        fs::path root(scratch.path());
        for (const wchar_t* folder : {L"program", L"current", L"path"})
            fs::create_directory(root / folder);
        fs::path exe = root / L"program" / fs::path(programPath(c.program)).filename();
        fs::copy_file(programPath(c.program), exe);
        if (c.beside == Beside::TheLibrary)
            fs::copy_file(FAKE_PATH, root / L"program" / L"TELVORA.dll");
        fs::path planted = root / (c.planted == Planted::InCurrentFolder ? L"current" : L"path");
        fs::copy_file(PLANTED_PATH, planted / L"TELVORA.dll");

        std::wstring path = (root / L"path").wstring() + L";" + environment(L"PATH");
        process = std::make_unique<Process>(exe.wstring(), (root / L"current").wstring(), L"",
                                            Environment{{L"PATH", path},
                                                        {L"PLANTED_TELVORA_MARK", markPath()},
                                                        {L"FAKE_TELVORA_LOG", logPath()}});
    }
    ~Started() { process.reset(); } // the program ends before its folder goes

    std::wstring markPath() const { return scratch.file(L"planted-loaded.txt"); }
    std::wstring logPath() const { return scratch.file(L"calls.log"); }
    bool plantedLoaded() const { return fs::exists(markPath()); }
    // Where the planted library was loaded from, for the failure message.
    std::string plantedLoadedFrom() const {
        std::string bytes = processtest::readFile(markPath());
        std::wstring path(reinterpret_cast<const wchar_t*>(bytes.data()),
                          bytes.size() / sizeof(wchar_t));
        return fs::path(path).string();
    }

    // The first visible top-level window, or the planted library's mark, whichever comes first.
    HWND firstVisibleWindow() const {
        HWND found = nullptr;
        waitUntil([&] {
            for (HWND w : process->windows())
                if (IsWindowVisible(w)) {
                    found = w;
                    return true;
                }
            return plantedLoaded();
        });
        return found;
    }
};

bool isMessageBox(HWND w) {
    return w && className(w) == L"#32770";
}

class DllSearch : public testing::TestWithParam<Case> {};

// smsdesk binds while its main window is built: without a library beside it, its message box
// comes first; with one, the main window.
void checkSmsdesk(const Started& run, Beside beside) {
    HWND first = run.firstVisibleWindow();
    ASSERT_TRUE(first) << "no window";
    if (beside == Beside::NoLibrary) {
        ASSERT_TRUE(isMessageBox(first)) << "the main window came first: a library was loaded";
        EXPECT_EQ(readMessageBox(first).text, L"Can't load TELVORA library");
    } else {
        EXPECT_FALSE(isMessageBox(first)) << readMessageBox(first).text;
    }
}

// smsdesk-linked is bound by the system loader: without a library beside it, it does not
// start.
void checkLinked(const Started& run, Beside beside) {
    constexpr DWORD statusDllNotFound = 0xC0000135;
    if (beside == Beside::NoLibrary) {
        ASSERT_TRUE(waitUntil([&] { return !run.process->running() || run.plantedLoaded(); }));
        if (!run.plantedLoaded()) {
            EXPECT_EQ(run.process->waitForExit(), statusDllNotFound);
        }
    } else {
        HWND first = run.firstVisibleWindow();
        ASSERT_TRUE(first) << "no window";
        EXPECT_FALSE(isMessageBox(first)) << readMessageBox(first).text;
    }
}

// smsdesk-compact binds at the first call: About loads the library; without one beside the
// program, its error box names the missing file.
void checkCompact(const Started& run, Beside beside) {
    HWND main = run.process->waitForWindow(
        [](HWND w) { return IsWindowVisible(w) && captionStartsWith(w, compact::kMainCaption); });
    ASSERT_TRUE(main);
    ASSERT_TRUE(run.process->waitForInputIdle());
    press(findChild(main, L"Button", L"About"));
    if (beside == Beside::NoLibrary) {
        HWND box = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] { return (box = run.process->messageBox()) != nullptr || run.plantedLoaded(); }));
        if (box) {
            EXPECT_EQ(readMessageBox(box).text.rfind(L"TELVORA.dll: ", 0), 0u)
                << "the error box does not name the missing library";
        }
    } else {
        ASSERT_TRUE(waitUntil([&] {
            return processtest::readFile(run.logPath()).find("TELVORA_About") !=
                       std::string::npos ||
                   run.plantedLoaded();
        }));
    }
}

TEST_P(DllSearch, APlantedLibraryIsNeverLoaded) {
    const Case& c = GetParam();
    Started run(c);
    switch (c.program) {
    case Program::Smsdesk:
        checkSmsdesk(run, c.beside);
        break;
    case Program::SmsdeskLinked:
        checkLinked(run, c.beside);
        break;
    case Program::SmsdeskCompact:
        checkCompact(run, c.beside);
        break;
    }
    EXPECT_FALSE(run.plantedLoaded()) << "loaded " << run.plantedLoadedFrom();
}

std::vector<Case> everyCase() {
    std::vector<Case> cases;
    for (Program program : {Program::Smsdesk, Program::SmsdeskLinked, Program::SmsdeskCompact})
        for (Planted planted : {Planted::InCurrentFolder, Planted::OnPath})
            for (Beside beside : {Beside::NoLibrary, Beside::TheLibrary})
                cases.push_back({program, planted, beside});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, DllSearch, testing::ValuesIn(everyCase()), caseName);

} // namespace
