// Drives real programs from a test: a scratch folder to run them in, the process, its
// top-level windows and message boxes, read and pressed from outside through messages.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace driver {

// How long a test waits for a condition before it gives up.
constexpr DWORD defaultDeadlineMs = 20000;

// Polls condition until it holds or the deadline passes, pumping this thread's messages.
bool waitUntil(const std::function<bool()>& condition, DWORD deadlineMs = defaultDeadlineMs);

// A fresh folder under the build folder, unique to one test; removed with everything in it.
class Scratch {
  public:
    explicit Scratch(const std::wstring& label);
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::wstring& path() const { return path_; }
    std::wstring file(const std::wstring& name) const { return path_ + L"\\" + name; }
    // Copies a file in, under its own name or the one given; returns where it now is.
    std::wstring copy(const std::wstring& source, const std::wstring& name = L"");

  private:
    std::wstring path_;
};

using Environment = std::vector<std::pair<std::wstring, std::wstring>>;

// A program started in a folder of its own. Killed on destruction if it is still running, so
// that no program outlives its test.
class Process {
  public:
    // Runs program with the given arguments; the working folder is folder; extra variables
    // are added to (or replace those of) this process's environment.
    Process(const std::wstring& program, const std::wstring& folder,
            const std::wstring& arguments = L"", const Environment& extra = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    DWORD id() const { return info_.dwProcessId; }
    HANDLE handle() const { return info_.hProcess; }

    // WaitForInputIdle: true once the program waits for input with nothing left to do.
    bool waitForInputIdle(DWORD deadlineMs = defaultDeadlineMs) const;
    // The exit code, or nothing if the program is still running at the deadline.
    std::optional<DWORD> waitForExit(DWORD deadlineMs = defaultDeadlineMs) const;
    bool running() const;
    void kill() const;

    // The process's top-level windows, hidden ones included.
    std::vector<HWND> windows() const;
    // The first top-level window that matches, or null at the deadline.
    HWND waitForWindow(const std::function<bool(HWND)>& match,
                       DWORD deadlineMs = defaultDeadlineMs) const;
    // A visible message box of the process (dialog class "#32770"), or null.
    HWND messageBox() const;

  private:
    PROCESS_INFORMATION info_{};
};

// Texts of windows of any process (GetWindowTextW only reads our own).
std::wstring text(HWND window);
std::wstring className(HWND window);
bool captionStartsWith(HWND window, const std::wstring& prefix);
std::vector<HWND> children(HWND window);
// The direct child with this class and text, or null.
HWND findChild(HWND parent, const std::wstring& className, const std::wstring& text);

// The standard icons a message box can show.
enum class Icon { None, Error, Warning, Information, Question, Unknown };
const char* iconName(Icon icon);

struct MessageBoxContent {
    std::wstring caption;
    std::wstring text;
    std::vector<std::wstring> buttons; // in creation order
    Icon icon = Icon::None;
};

// Reads a message box of another process. The icon is told apart by its pixels on the
// screen; see iconOf in driver.cpp for why.
MessageBoxContent readMessageBox(HWND box);
// Which standard icon the message box shows; Unknown if its pixels match none by the deadline.
Icon iconOf(HWND box, DWORD deadlineMs = defaultDeadlineMs);

// Presses a button the way a click does (posted, so a handler that blocks or crashes does not
// hang the test).
void press(HWND button);
// Ends a dialog or message box as its OK button would.
void commandOk(HWND dialog);
void close(HWND window);
// Returns once the window's thread has handled everything sent before; false if it is hung.
bool roundTrip(HWND window);

} // namespace driver
