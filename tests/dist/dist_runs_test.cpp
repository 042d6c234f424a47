// This build's zip (win32 or win64) as a user unpacks it (pack.sh unpacks it into a fresh
// folder): Windows reads the version information and manifest of each file, and smsdesk from
// it sends a message through the embedded gateway of the TELVORA.dll beside it.
#include "sender/sender_look.h"
#include "tests/driver/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace driver;

namespace {

// The first test reads the resources of the unpacked files without running them; the other two run
// smsdesk.exe as a separate process and work its window from outside. Both of those go through
// sendsThroughTheEmbeddedGateway, which fills the fields, presses Send, waits for a final status
// and looks for the history file. It takes the program's folder as a parameter, so it serves the
// unpacked folder as well as a scratch copy with a settings file added.
const std::wstring folder = UNPACKED;

std::wstring versionString(const std::vector<BYTE>& info, const wchar_t* name) {
    wchar_t* value = nullptr;
    UINT length = 0;
    std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (!VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length))
        return L"<none>";
    // The length counts the closing null, so "smsdesk" gives 8 and 7 characters are kept; an empty
    // value of length 0 must not become -1. The text is copied because value points into info.
    return std::wstring(value, length ? length - 1 : 0);
}

std::string narrow(const std::wstring& s) {
    // Cuts each character to a single char, which is enough for ASCII; the result goes only into
    // traces and failure messages.
    return std::string(s.begin(), s.end());
}

} // namespace

TEST(DistRuns, WindowsReadsVersionAndManifestOfEveryFile) {
    struct Case {
        std::wstring name;
        WORD manifestId; // a program's manifest is resource 1, a library's 2
    };
    // Each program we ship (the build's list), and the library.
    std::vector<Case> cases;
    for (const wchar_t* program : {SHIPPED_PROGRAMS})
        cases.push_back({std::wstring(program) + L".exe", 1});
    cases.push_back({L"TELVORA.dll", 2});
    std::vector<std::wstring> descriptions;
    for (const Case& c : cases) {
        std::wstring path = folder + L"\\" + c.name;
        SCOPED_TRACE(narrow(c.name));
        DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
        ASSERT_NE(size, 0u) << "no version information";
        std::vector<BYTE> info(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
        EXPECT_EQ(versionString(info, L"ProductName"), L"smsdesk");
        EXPECT_EQ(versionString(info, L"ProductVersion"), VERSION);
        EXPECT_EQ(versionString(info, L"OriginalFilename"), c.name);
        descriptions.push_back(versionString(info, L"FileDescription"));
        EXPECT_NE(descriptions.back(), L"<none>");

        HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_TRUE(module);
        HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(c.manifestId), RT_MANIFEST);
        ASSERT_TRUE(found) << "no manifest " << c.manifestId;
        const char* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
        std::string manifest(bytes, SizeofResource(module, found));
        EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos) << manifest;
        if (c.manifestId == 1) {
            EXPECT_TRUE(FindResourceW(module, MAKEINTRESOURCEW(1), RT_GROUP_ICON)) << "no icon";
        }
        FreeLibrary(module);
    }
    // Each file says what it is.
    std::sort(descriptions.begin(), descriptions.end());
    EXPECT_EQ(std::unique(descriptions.begin(), descriptions.end()), descriptions.end());
}

// smsdesk in programFolder sends a message; its library keeps it in the history under home.
static void sendsThroughTheEmbeddedGateway(const std::wstring& programFolder,
                                           const std::wstring& home) {
    Process process(programFolder + L"\\smsdesk.exe", programFolder, L"",
                    {{L"TELVORA_HOME", home}});
    HWND main = process.waitForWindow(
        [](HWND w) { return IsWindowVisible(w) && captionStartsWith(w, sender::kMainCaption); });
    ASSERT_TRUE(main) << "no main window (a box instead: "
                      << (process.messageBox() ? narrow(text(process.messageBox())) : "none")
                      << ")";
    ASSERT_TRUE(process.waitForInputIdle());
    EXPECT_FALSE(process.messageBox());

    std::vector<HWND> edits;
    HWND message = nullptr;
    for (HWND child : children(main))
        if (className(child) == L"Edit") {
            edits.push_back(child);
            if (GetWindowLongPtrW(child, GWL_STYLE) & ES_MULTILINE)
                message = child;
        }
    ASSERT_EQ(edits.size(), 4u);
    auto setText = [](HWND edit, const wchar_t* value) {
        SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value), SMTO_ABORTIFHUNG,
                            5000, nullptr);
    };
    setText(edits[0], L"+40 700000005");
    setText(edits[2], L"+40 700000006");
    setText(message, L"sent from the release zip");

    HWND send = findChild(main, L"Button", L"Send");
    HWND status = findChild(main, L"Static", L"lblStatus");
    ASSERT_TRUE(send && status);
    press(send);
    std::wstring shown;
    EXPECT_TRUE(waitUntil([&] {
        shown = text(status);
        return IsWindowEnabled(send) && (shown == L"OK All Done!" || shown == L"Error!  :(");
    }));
    EXPECT_EQ(shown, L"OK All Done!");

    // The library beside the program kept the message where TELVORA_HOME says.
    std::filesystem::path history = std::filesystem::path(home) / L"history-+40700000005.txt";
    EXPECT_TRUE(std::filesystem::exists(history)) << history.string();

    close(main);
    EXPECT_EQ(process.waitForExit(), 0u);
}

TEST(DistRuns, SmsdeskFromTheZipSendsThroughTheEmbeddedGateway) {
    Scratch scratch(L"DistRuns-Sends");
    sendsThroughTheEmbeddedGateway(folder, scratch.file(L"home"));
}

// A user who copies the example to TELVORA.ini without setting a url keeps the embedded gateway.
TEST(DistRuns, TheExampleSettingsKeepTheEmbeddedGateway) {
    Scratch scratch(L"DistRuns-Example");
    scratch.copy(folder + L"\\smsdesk.exe");
    scratch.copy(folder + L"\\TELVORA.dll");
    // The copy is renamed on the way, so the example lies beside the library under the name of a
    // real settings file.
    scratch.copy(folder + L"\\TELVORA.ini.example", L"TELVORA.ini");
    sendsThroughTheEmbeddedGateway(scratch.path(), scratch.file(L"home"));
}
