// The driver, tried on a helper program of its own before the program tests rely on it.
#include "tests/driver/driver.h"
#include "tests/support/process_test.h"

#include <gtest/gtest.h>

using namespace driver;

namespace {

// Path of the built helper, set by the build. The tests run a copy of it inside their scratch
// folder.
const std::wstring helper = DRIVER_HELPER;

bool isHelperWindow(HWND w) {
    // Matches the start only, since the helper appends DRIVER_HELPER_NAME to its caption, or
    // nothing if that is unset.
    return IsWindowVisible(w) && captionStartsWith(w, L"driver helper");
}

} // namespace

TEST(Driver, StartsInScratchFolderWithExtraEnvironmentAndReadsWindows) {
    Scratch scratch(processtest::currentTestName());
    // The name has a letter outside ASCII to show that the environment arrives as Unicode, and
    // PATH tests replacing a variable that normally exists already.
    Process process(scratch.copy(helper), scratch.path(), L"window",
                    {{L"DRIVER_HELPER_NAME", L"n\u00e4me"}, {L"PATH", L"C:\\windows"}});
    ASSERT_TRUE(process.waitForInputIdle());
    HWND window = process.waitForWindow(isHelperWindow);
    ASSERT_TRUE(window);
    EXPECT_EQ(text(window), L"driver helper n\u00e4me");
    EXPECT_EQ(className(window), L"DriverHelper");

    // GetWindowTextW would read "" here: the edit belongs to another process.
    HWND edit = findChild(window, L"Edit", scratch.path());
    EXPECT_TRUE(edit) << "the working folder is not the scratch folder";
    // The edit and the button, which are all that the helper creates in its window.
    EXPECT_EQ(children(window).size(), 2u);
    EXPECT_EQ(process.messageBox(), nullptr);

    HWND button = findChild(window, L"Button", L"Quit with 7");
    ASSERT_TRUE(button);
    press(button);
    EXPECT_EQ(process.waitForExit(), 7u);
}

TEST(Driver, ClosingTheWindowEndsWithItsExitCode) {
    Scratch scratch(processtest::currentTestName());
    Process process(scratch.copy(helper), scratch.path(), L"window");
    HWND window = process.waitForWindow(isHelperWindow);
    ASSERT_TRUE(window);
    // Still running is the expected result here, so this line takes the full 100 ms when the test
    // passes.
    EXPECT_EQ(process.waitForExit(100), std::nullopt) << "ended before it was closed";
    close(window);
    // WM_CLOSE leads to WM_DESTROY by default handling, where the helper posts 0 as its exit code.
    EXPECT_EQ(process.waitForExit(), 0u);
}

TEST(Driver, ReadsMessageBoxesAndTellsTheirIconsApart) {
    const struct {
        const wchar_t* argument;
        Icon icon;
    } cases[] = {{L"error", Icon::Error},
                 {L"warning", Icon::Warning},
                 {L"information", Icon::Information},
                 {L"question", Icon::Question},
                 {L"none", Icon::None}};
    for (const auto& c : cases) {
        SCOPED_TRACE(iconName(c.icon));
        Scratch scratch(processtest::currentTestName());
        Process process(scratch.copy(helper), scratch.path(), std::wstring(L"box ") + c.argument);
        // messageBox looks only once, so the wait for the box to appear has to be made here.
        ASSERT_TRUE(waitUntil([&] { return process.messageBox() != nullptr; }));
        MessageBoxContent box = readMessageBox(process.messageBox());
        EXPECT_EQ(box.caption, L"Helper box");
        EXPECT_EQ(box.text, L"Something to say");
        EXPECT_EQ(box.buttons, (std::vector<std::wstring>{L"OK", L"Cancel"}));
        // Compares names instead of enum values, so that a failure prints "error" or "warning" and
        // not a number.
        EXPECT_STREQ(iconName(box.icon), iconName(c.icon));
        commandOk(process.messageBox());
        // The helper returns what MessageBoxW gave it, so the exit code tells which button ended
        // the box.
        EXPECT_EQ(process.waitForExit(), static_cast<DWORD>(IDOK));
    }
}

TEST(Driver, PressesAMessageBoxButton) {
    Scratch scratch(processtest::currentTestName());
    Process process(scratch.copy(helper), scratch.path(), L"box none");
    ASSERT_TRUE(waitUntil([&] { return process.messageBox() != nullptr; }));
    HWND cancel = findChild(process.messageBox(), L"Button", L"Cancel");
    ASSERT_TRUE(cancel);
    press(cancel);
    // IDCANCEL is 2 while OK would give 1, so the press reached the intended button.
    EXPECT_EQ(process.waitForExit(), static_cast<DWORD>(IDCANCEL));
}

TEST(Driver, NoProgramOrScratchFolderOutlivesItsTest) {
    // Declared outside the block so that both can be checked after the destructors have run.
    HANDLE process = nullptr;
    std::wstring folder;
    {
        Scratch scratch(processtest::currentTestName());
        folder = scratch.path();
        Process running(scratch.copy(helper), scratch.path(), L"window");
        ASSERT_TRUE(running.waitForWindow(isHelperWindow));
        // The Process closes its own handle when destroyed. The duplicate keeps the process object
        // available for the wait below, for which SYNCHRONIZE is enough.
        DuplicateHandle(GetCurrentProcess(), running.handle(), GetCurrentProcess(), &process,
                        SYNCHRONIZE, FALSE, 0);
    }
    // A timeout of 0 allows no grace: the destructor must have waited for the program to end.
    EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0) << "the program still runs";
    CloseHandle(process);
    EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
}
