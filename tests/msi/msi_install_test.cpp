// The installer package of this build's architecture as offices deploy it, through msiexec:
// installed silently for one user (or, with ALLUSERS=1, for the machine), upgraded from a
// package of a lower version, refused as a downgrade, and uninstalled. It runs in a copy of
// the test Wine prefix of its own (in_scratch_prefix.sh), where it may install at will; each
// test starts with smsdesk uninstalled.
#include "sender/sender_look.h"
#include "tests/driver/driver.h"
#include "tests/support/process_test.h"
#include "tests/support/sender_window.h"

#include <msi.h>
#include <msiquery.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace driver;
namespace fs = std::filesystem;

namespace {

const std::wstring package = PACKAGE; // this version, this build's architecture
const std::wstring olderPackage = OLDER_PACKAGE;
const std::wstring version = VERSION;
const std::wstring olderVersion = OLDER_VERSION;
const std::wstring releaseFiles = RELEASE_FILES; // the zip of the same architecture, unpacked

// The programs we ship (the build's list), and what the package installs: each program, the
// library and the example settings.
const wchar_t* const programs[] = {SHIPPED_PROGRAMS};
const std::set<std::wstring> installed = [] {
    std::set<std::wstring> files = {L"TELVORA.dll", L"TELVORA.ini.example"};
    for (const wchar_t* program : programs)
        files.insert(std::wstring(program) + L".exe");
    return files;
}();

std::string narrow(const std::wstring& s) {
    return fs::path(s).string();
}

std::wstring knownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)))
        folder = path;
    CoTaskMemFree(path);
    return folder;
}

// Where a per-user install puts the programs and the shortcuts, and where a per-machine one.
struct Places {
    std::wstring programs, menu;
};
Places perUser() {
    return {knownFolder(FOLDERID_LocalAppData) + L"\\Programs\\smsdesk",
            knownFolder(FOLDERID_Programs) + L"\\smsdesk"};
}
// Wine's msiexec (8.0) puts the shortcuts of a per-machine install in the user's Start menu;
// Windows puts them in the Start menu of every user.
bool underWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}
Places perMachine() {
    return {knownFolder(FOLDERID_ProgramFiles) + L"\\smsdesk",
            knownFolder(underWine() ? FOLDERID_Programs : FOLDERID_CommonPrograms) + L"\\smsdesk"};
}

bool samePath(std::wstring a, std::wstring b) {
    for (std::wstring* s : {&a, &b})
        while (!s->empty() && s->back() == L'\\')
            s->pop_back();
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

std::set<std::wstring> filesIn(const std::wstring& folder) {
    std::set<std::wstring> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.insert(entry.path().filename().wstring());
    return names;
}

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A property of a package, read from its Property table.
std::wstring packageProperty(const std::wstring& path, const wchar_t* name) {
    std::wstring value = L"<none>";
    MSIHANDLE db = 0, view = 0, record = 0;
    if (MsiOpenDatabaseW(path.c_str(), MSIDBOPEN_READONLY, &db) != ERROR_SUCCESS)
        return L"<no package>";
    std::wstring query =
        L"SELECT `Value` FROM `Property` WHERE `Property` = '" + std::wstring(name) + L"'";
    if (MsiDatabaseOpenViewW(db, query.c_str(), &view) == ERROR_SUCCESS &&
        MsiViewExecute(view, 0) == ERROR_SUCCESS && MsiViewFetch(view, &record) == ERROR_SUCCESS) {
        wchar_t buffer[256];
        DWORD size = std::size(buffer);
        if (MsiRecordGetStringW(record, 1, buffer, &size) == ERROR_SUCCESS)
            value.assign(buffer, size);
        MsiCloseHandle(record);
    }
    if (view)
        MsiCloseHandle(view);
    MsiCloseHandle(db);
    return value;
}

// Every installed product with smsdesk's upgrade code: each is an entry in Apps and Features.
std::vector<std::wstring> installedProducts() {
    static const std::wstring upgradeCode = packageProperty(package, L"UpgradeCode");
    std::vector<std::wstring> codes;
    wchar_t code[39];
    for (DWORD i = 0; MsiEnumRelatedProductsW(upgradeCode.c_str(), 0, i, code) == ERROR_SUCCESS;
         ++i)
        codes.push_back(code);
    return codes;
}

std::wstring productInfo(const std::wstring& code, const wchar_t* property) {
    wchar_t buffer[MAX_PATH];
    DWORD size = MAX_PATH;
    if (MsiGetProductInfoW(code.c_str(), property, buffer, &size) != ERROR_SUCCESS)
        return L"<none>";
    return std::wstring(buffer, size);
}

struct Shortcut {
    std::wstring target, folder;
};
// What a .lnk file starts, read the way the shell reads it.
std::optional<Shortcut> readShortcut(const std::wstring& path) {
    std::optional<Shortcut> shortcut;
    IShellLinkW* link = nullptr;
    if (FAILED(
            CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link))))
        return shortcut;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_PPV_ARGS(&file)))) {
        wchar_t target[MAX_PATH] = L"", folder[MAX_PATH] = L"";
        if (SUCCEEDED(file->Load(path.c_str(), STGM_READ)) &&
            SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
            SUCCEEDED(link->GetWorkingDirectory(folder, MAX_PATH)))
            shortcut = Shortcut{target, folder};
        file->Release();
    }
    link->Release();
    return shortcut;
}

std::wstring msiexecPath() {
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    return std::wstring(system) + L"\\msiexec.exe";
}

std::wstring inQuotes(const std::wstring& s) {
    return L"\"" + s + L"\"";
}

class Msi : public testing::Test {
  protected:
    Scratch scratch{processtest::currentTestName()};

    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // Whatever an earlier test left: every copy of smsdesk, and a user's TELVORA.ini.
        for (const std::wstring& code : installedProducts())
            ASSERT_EQ(msiexec(L"/x " + code + L" /qn"), 0u);
        for (const Places& places : {perUser(), perMachine()}) {
            std::error_code ignored;
            fs::remove_all(places.programs, ignored);
            ASSERT_FALSE(exists(places.programs)) << narrow(places.programs);
        }
        ASSERT_TRUE(installedProducts().empty());
    }
    void TearDown() override { CoUninitialize(); }

    // Runs msiexec with a log of its own and waits for it: its exit code, 0 for success (~0 if
    // it does not finish). The log of a failed run is kept for lastLog().
    DWORD msiexec(const std::wstring& arguments) {
        std::wstring log = scratch.file(L"msiexec-" + std::to_wstring(++runs_) + L".log");
        Process process(msiexecPath(), scratch.path(), arguments + L" /l*v " + inQuotes(log));
        std::optional<DWORD> code = process.waitForExit(180000);
        EXPECT_TRUE(code) << "msiexec " << narrow(arguments) << " did not finish";
        if (code && *code != 0)
            lastLog_ = processtest::readFile(log);
        return code.value_or(~0u);
    }
    DWORD install(const std::wstring& path, const std::wstring& properties = L"") {
        return msiexec(L"/i " + inQuotes(path) + L" /qn " + properties);
    }
    DWORD uninstall(const std::wstring& path, const std::wstring& properties = L"") {
        return msiexec(L"/x " + inQuotes(path) + L" /qn " + properties);
    }
    // The log's last lines, for the message of a failed expectation.
    std::string lastLog() const {
        size_t cut = lastLog_.size() > 3000 ? lastLog_.size() - 3000 : 0;
        return lastLog_.substr(cut);
    }

    // The one installed copy of smsdesk: its version, as Apps and Features lists it.
    std::wstring installedVersion() {
        std::vector<std::wstring> codes = installedProducts();
        EXPECT_EQ(codes.size(), 1u) << "copies of smsdesk installed";
        return codes.empty() ? L"<none>" : productInfo(codes[0], INSTALLPROPERTY_VERSIONSTRING);
    }

    // Starts smsdesk as its Start menu shortcut does, with the history in the user's
    // application data folder, and hands its main window to act.
    void withSmsdesk(const Places& places,
                     const std::function<void(const processtest::SenderWindow&)>& act) {
        std::optional<Shortcut> shortcut = readShortcut(places.menu + L"\\smsdesk.lnk");
        ASSERT_TRUE(shortcut);
        Process process(shortcut->target, shortcut->folder, L"", {{L"TELVORA_HOME", L""}});
        HWND main = process.waitForWindow([](HWND w) {
            return IsWindowVisible(w) && captionStartsWith(w, sender::kMainCaption);
        });
        ASSERT_TRUE(main) << "no main window (a box instead: "
                          << (process.messageBox() ? narrow(text(process.messageBox())) : "none")
                          << ")";
        ASSERT_TRUE(process.waitForInputIdle());
        processtest::SenderWindow window(main);
        ASSERT_TRUE(window.complete());
        act(window);
        close(main);
        EXPECT_EQ(process.waitForExit(), 0u);
    }
    void send(const Places& places, const std::wstring& from, const std::wstring& message) {
        withSmsdesk(places, [&](const processtest::SenderWindow& window) {
            window.setText(window.edits[0], from);
            window.setText(window.edits[2], L"+40 700000099");
            window.setText(window.message, message);
            EXPECT_EQ(window.run(window.send), L"OK All Done!");
        });
    }
    std::wstring history(const Places& places, const std::wstring& from) {
        std::wstring shown;
        withSmsdesk(places, [&](const processtest::SenderWindow& window) {
            window.setText(window.edits[0], from);
            EXPECT_EQ(window.run(window.history), L"OK All Done!");
            shown = text(window.message);
        });
        return shown;
    }

    // The programs folder holds what the package installs, byte for byte the zip's files (and
    // the files the user added), and the Start menu folder one shortcut for each program,
    // started in the programs folder.
    void expectInstalledAt(const Places& places, const std::set<std::wstring>& userFiles = {}) {
        std::set<std::wstring> expected = installed;
        expected.insert(userFiles.begin(), userFiles.end());
        EXPECT_EQ(filesIn(places.programs), expected) << narrow(places.programs);
        for (const std::wstring& name : installed)
            EXPECT_EQ(processtest::readFile(places.programs + L"\\" + name),
                      processtest::readFile(releaseFiles + L"\\" + name))
                << narrow(name) << " differs from the zip's";
        std::set<std::wstring> shortcuts;
        for (const wchar_t* program : programs) {
            SCOPED_TRACE(narrow(program));
            shortcuts.insert(std::wstring(program) + L".lnk");
            std::optional<Shortcut> shortcut =
                readShortcut(places.menu + L"\\" + program + L".lnk");
            ASSERT_TRUE(shortcut) << narrow(places.menu);
            EXPECT_TRUE(samePath(shortcut->target, places.programs + L"\\" + program + L".exe"))
                << narrow(shortcut->target);
            EXPECT_TRUE(samePath(shortcut->folder, places.programs)) << narrow(shortcut->folder);
        }
        EXPECT_EQ(filesIn(places.menu), shortcuts) << narrow(places.menu);
    }

  private:
    int runs_ = 0;
    std::string lastLog_;
};

std::wstring historyFile(const std::wstring& number) {
    return knownFolder(FOLDERID_RoamingAppData) + L"\\TELVORA\\history-" + number + L".txt";
}

} // namespace

TEST_F(Msi, SilentPerUserInstallPutsProgramsAndShortcutsInTheUsersFoldersAndSends) {
    ASSERT_EQ(install(package), 0u) << lastLog();
    expectInstalledAt(perUser());
    // Nothing for the other users of the machine, and no administrator needed for it.
    EXPECT_FALSE(exists(perMachine().programs));
    if (!samePath(perUser().menu, perMachine().menu)) {
        EXPECT_FALSE(exists(perMachine().menu));
    }

    // Apps and Features: version, publisher, icon and where smsdesk is.
    EXPECT_EQ(installedVersion(), version);
    std::wstring code = installedProducts().at(0);
    EXPECT_EQ(productInfo(code, INSTALLPROPERTY_INSTALLEDPRODUCTNAME), L"smsdesk");
    EXPECT_EQ(productInfo(code, INSTALLPROPERTY_PUBLISHER),
              packageProperty(package, L"Manufacturer"));
    std::wstring icon = productInfo(code, INSTALLPROPERTY_PRODUCTICON);
    EXPECT_TRUE(exists(icon)) << narrow(icon);
    EXPECT_TRUE(samePath(productInfo(code, INSTALLPROPERTY_INSTALLLOCATION), perUser().programs));

    send(perUser(), L"+40 700000011", L"sent from the installed smsdesk");
    EXPECT_TRUE(exists(historyFile(L"+40700000011")));
}

TEST_F(Msi, UpgradeLeavesOneNewerCopyThatStillFetchesTheHistoryAndKeepsTheUsersSettings) {
    ASSERT_EQ(install(olderPackage), 0u) << lastLog();
    ASSERT_EQ(installedVersion(), olderVersion);
    send(perUser(), L"+40 700000012", L"sent before the upgrade");
    // The user's own settings: the example, copied and changed, keeps the embedded gateway.
    const std::wstring ini = perUser().programs + L"\\TELVORA.ini";
    ASSERT_TRUE(
        CopyFileW((perUser().programs + L"\\TELVORA.ini.example").c_str(), ini.c_str(), TRUE));
    {
        HANDLE file = CreateFileW(ini.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        const char line[] = "; written by the user\r\n";
        DWORD written = 0;
        WriteFile(file, line, sizeof line - 1, &written, nullptr);
        CloseHandle(file);
    }
    const std::string settings = processtest::readFile(ini);

    ASSERT_EQ(install(package), 0u) << lastLog();
    EXPECT_EQ(installedVersion(), version);
    EXPECT_EQ(processtest::readFile(ini), settings);
    expectInstalledAt(perUser(), {L"TELVORA.ini"});

    std::wstring shown = history(perUser(), L"+40 700000012");
    EXPECT_NE(shown.find(L"sent before the upgrade"), std::wstring::npos) << narrow(shown);
}

TEST_F(Msi, AnOlderPackageRefusesToInstallOverANewerOneAndSaysWhy) {
    ASSERT_EQ(install(package), 0u) << lastLog();

    // Deployed silently: the installer's failure code.
    EXPECT_EQ(install(olderPackage), static_cast<DWORD>(ERROR_INSTALL_FAILURE));

    // Run by a person: a box says why, and what to do.
    Process installer(msiexecPath(), scratch.path(), L"/i " + inQuotes(olderPackage) + L" /qb");
    HWND box = nullptr;
    std::wstring said;
    EXPECT_TRUE(waitUntil([&] {
        for (HWND w : installer.windows())
            if (className(w) == L"#32770" && IsWindowVisible(w)) {
                said = text(GetDlgItem(w, 0xFFFF)); // a message box's text
                if (said.find(L"newer") != std::wstring::npos)
                    box = w;
            }
        return box != nullptr;
    })) << "no box; last one said: "
        << narrow(said);
    EXPECT_EQ(said, L"A newer version of smsdesk is already installed. To install this "
                    L"older version, first uninstall smsdesk in Apps and Features.");
    if (box)
        commandOk(box);
    EXPECT_EQ(installer.waitForExit(60000), static_cast<DWORD>(ERROR_INSTALL_FAILURE));

    EXPECT_EQ(installedVersion(), version);
    expectInstalledAt(perUser());
}

TEST_F(Msi, UninstallRemovesWhatItInstalledAndLeavesTheHistoryAndTheUsersSettings) {
    struct Case {
        const char* name;
        bool userSettings;
    };
    for (const Case& c : {Case{"without TELVORA.ini", false}, Case{"with TELVORA.ini", true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(install(package), 0u) << lastLog();
        const std::wstring number = c.userSettings ? L"+40700000013" : L"+40700000014";
        send(perUser(), number, L"kept after the uninstall");
        const std::wstring ini = perUser().programs + L"\\TELVORA.ini";
        if (c.userSettings) {
            ASSERT_TRUE(CopyFileW((perUser().programs + L"\\TELVORA.ini.example").c_str(),
                                  ini.c_str(), TRUE));
        }

        ASSERT_EQ(uninstall(package), 0u) << lastLog();
        EXPECT_TRUE(installedProducts().empty());
        EXPECT_FALSE(exists(perUser().menu)) << "the Start menu folder stays";
        if (c.userSettings) {
            EXPECT_EQ(filesIn(perUser().programs), std::set<std::wstring>{L"TELVORA.ini"});
        } else {
            EXPECT_FALSE(exists(perUser().programs)) << "the programs folder stays";
        }
        EXPECT_TRUE(exists(historyFile(number)));
    }
}

TEST_F(Msi, AllUsersInstallsIntoProgramFilesForEveryUser) {
    ASSERT_EQ(install(package, L"ALLUSERS=1"), 0u) << lastLog();
    expectInstalledAt(perMachine());
    EXPECT_FALSE(exists(perUser().programs));
    if (!samePath(perUser().menu, perMachine().menu)) {
        EXPECT_FALSE(exists(perUser().menu));
    }
    EXPECT_EQ(installedVersion(), version);
    send(perMachine(), L"+40 700000015", L"sent from Program Files");

    // Uninstalled as it was installed. (Wine's msiexec needs ALLUSERS=1 again to find the
    // folder; Windows finds it either way.)
    ASSERT_EQ(uninstall(package, L"ALLUSERS=1"), 0u) << lastLog();
    EXPECT_TRUE(installedProducts().empty());
    EXPECT_FALSE(exists(perMachine().programs));
    EXPECT_FALSE(exists(perMachine().menu));
}
