/*
 * Starts a program as a child process and works its windows from outside. Process finds the
 * child's top-level windows by process id; the free functions take those handles and read or
 * operate them through messages. Waits for an exit, a window, an icon or the removal of a folder
 * go through waitUntil, which keeps this thread's own messages moving between polls. Failing to
 * make a scratch folder, copy a file or start a program throws, while a failed window read gives
 * an empty text or null. Declare a Scratch before the Process that runs in it: destruction in
 * reverse order then ends the program before its folder is deleted.
 */
#include "tests/driver/driver.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <filesystem>
#include <stdexcept>

namespace driver {
namespace {

std::runtime_error failure(const std::string& what) {
    return std::runtime_error(what + " (error " + std::to_string(GetLastError()) + ")");
}

std::string narrow(const std::wstring& s) {
    return std::filesystem::path(s).string();
}

// The folder of the running test program: build/<dir>/tests.
std::wstring ownFolder() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // n counts the characters without the terminator. From "C:\b\tests\t.exe" the cut at the last
    // backslash leaves "C:\b\tests", with no backslash at the end.
    std::wstring s(path, n);
    return s.substr(0, s.find_last_of(L'\\'));
}

bool sameName(const std::wstring& a, const std::wstring& b) {
    // Compares ordinally and ignores case, so "Path" matches "PATH" and "EDIT" matches "Edit". It
    // serves both environment variables and window classes, whose names Windows treats that way.
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// This process's environment with extra variables added or replaced, as a Unicode block.
std::wstring environmentBlock(const Environment& extra) {
    std::wstring block;
    wchar_t* own = GetEnvironmentStringsW();
    // The block is a run of null-terminated entries closed by an empty one, as in "A=1\0B=2\0\0".
    // Stepping by the length plus one lands on the next entry, or on the empty one that ends the
    // loop.
    for (const wchar_t* p = own; *p; p += wcslen(p) + 1) {
        std::wstring entry(p);
        // Entries such as "=C:=C:\\" name no variable that we replace; keep them.
        size_t eq = entry.find(L'=', 1);
        // The search for "=" began at index 1, so "=C:=C:\dir" yields the name "=C:" rather than
        // an empty one.
        std::wstring name = entry.substr(0, eq);
        bool replaced = std::any_of(extra.begin(), extra.end(),
                                    [&](const auto& v) { return sameName(v.first, name); });
        if (!replaced)
            block += entry + L'\0';
    }
    FreeEnvironmentStringsW(own);
    for (const auto& [name, value] : extra)
        block += name + L'=' + value + L'\0';
    // Together with the null of the last entry this makes the double null that ends the block.
    block += L'\0';
    return block;
}

// A 32-bit top-down bitmap to draw into and compare.
struct Pixels {
    int width, height;
    HDC dc = CreateCompatibleDC(nullptr);
    // Points into the memory of the bitmap, so it is valid only until the destructor deletes that.
    uint32_t* bits = nullptr;
    HBITMAP bitmap;
    HGDIOBJ old;

    Pixels(int w, int h) : width(w), height(h) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        // A negative height puts the top row first, so bits[0] is the top left pixel, which iconOf
        // takes as the background.
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        bitmap =
            CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        old = SelectObject(dc, bitmap);
    }
    ~Pixels() {
        // A bitmap can't be deleted while it is selected into a device context, so the original
        // one goes back first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // A copy would delete the same bitmap and device context a second time.
    Pixels(const Pixels&) = delete;
    Pixels& operator=(const Pixels&) = delete;

    bool operator==(const Pixels& o) const {
        // GDI may still hold drawing calls in a batch; they must reach the memory before it is
        // read directly.
        GdiFlush();
        // Both bitmaps must have the same size, since only this one's is used. Rows of 32-bit
        // pixels have no padding, so one index covers them all. The mask drops the top byte, which
        // carries no colour.
        for (int i = 0; i < width * height; ++i)
            if ((bits[i] & 0xFFFFFF) != (o.bits[i] & 0xFFFFFF))
                return false;
        return true;
    }
};

} // namespace

bool waitUntil(const std::function<bool()>& condition, DWORD deadlineMs) {
    ULONGLONG end = GetTickCount64() + deadlineMs;
    for (;;) {
        // Tested ahead of the deadline, so the condition runs at least once even with a deadline
        // of 0, and once more after the last wait.
        if (condition())
            return true;
        if (GetTickCount64() >= end)
            return false;
        // Sleeps for at most 10 ms and wakes early when a message arrives for this thread.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG msg;
        // Empties the queue: the wait above wakes for new input only, not for messages already
        // seen and left there.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

Scratch::Scratch(const std::wstring& label) {
    // Tells apart folders with the same label in one process, such as those a test makes in a
    // loop; the process id does so between runs at the same time.
    static std::atomic<int> counter{0};
    std::wstring root = ownFolder() + L"\\scratch";
    // The result is ignored because the root may exist already. If it can't be made, creating the
    // folder inside it fails below and throws.
    CreateDirectoryW(root.c_str(), nullptr);
    std::wstring name = label;
    // Keeps letters, digits and hyphens, so that a label can't add a path separator:
    // "Suite.Case/0" becomes "Suite_Case_0".
    for (wchar_t& c : name)
        if (!std::iswalnum(c) && c != L'-')
            c = L'_';
    path_ = root + L"\\" + name + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++counter);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored); // left over from a run that was killed
    if (!CreateDirectoryW(path_.c_str(), nullptr))
        throw failure("cannot create " + narrow(path_));
}

Scratch::~Scratch() {
    // A program that just ended may hold its files for a moment longer.
    waitUntil(
        [&] {
            // A folder that is already gone counts as success. After five seconds the destructor
            // gives up without an error, as it must not throw.
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
            return !ec;
        },
        5000);
}

std::wstring Scratch::copy(const std::wstring& source, const std::wstring& name) {
    // If source has no separator, npos + 1 wraps to 0 and the whole string is the name.
    std::wstring target =
        file(name.empty() ? source.substr(source.find_last_of(L"\\/") + 1) : name);
    if (!CopyFileW(source.c_str(), target.c_str(), FALSE))
        throw failure("cannot copy " + narrow(source));
    return target;
}

Process::Process(const std::wstring& program, const std::wstring& folder,
                 const std::wstring& arguments, const Environment& extra) {
    // The quotes keep a path with spaces together as the program's first argument. CreateProcessW
    // may write to the command line, so it needs a buffer of its own.
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty())
        commandLine += L" " + arguments;
    std::wstring environment = environmentBlock(extra);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // Without CREATE_UNICODE_ENVIRONMENT the block would be read as narrow characters. If this
    // fails the constructor throws and the destructor doesn't run, so there are no handles to
    // close.
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT, environment.data(), folder.c_str(), &si,
                        &info_))
        throw failure("cannot start " + narrow(program));
}

Process::~Process() {
    // Has to come before the handles are closed, as it works through hProcess.
    kill();
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
}

bool Process::waitForInputIdle(DWORD deadlineMs) const {
    return WaitForInputIdle(info_.hProcess, deadlineMs) == 0;
}

std::optional<DWORD> Process::waitForExit(DWORD deadlineMs) const {
    // The code is read only after the process has ended; before that GetExitCodeProcess would
    // report STILL_ACTIVE (259).
    if (!waitUntil([&] { return !running(); }, deadlineMs))
        return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
}

bool Process::running() const {
    return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
}

void Process::kill() const {
    if (running()) {
        TerminateProcess(info_.hProcess, 0xDEAD);
        // TerminateProcess only starts the ending. Waiting for it lets callers rely on the program
        // being gone and gives Scratch a chance to delete its files.
        WaitForSingleObject(info_.hProcess, 10000);
    }
}

std::vector<HWND> Process::windows() const {
    // The callback must be a lambda without captures, so the id and the list travel to it through
    // the LPARAM.
    struct Search {
        DWORD id;
        std::vector<HWND> found;
    } search{info_.dwProcessId, {}};
    EnumWindows(
        [](HWND w, LPARAM p) CALLBACK -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner == s->id)
                s->found.push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND Process::waitForWindow(const std::function<bool(HWND)>& match, DWORD deadlineMs) const {
    HWND found = nullptr;
    waitUntil(
        [&] {
            // Lists the windows anew at each poll, so one created during the wait is found.
            for (HWND w : windows())
                if (match(w)) {
                    found = w;
                    return true;
                }
            return false;
        },
        deadlineMs);
    return found;
}

HWND Process::messageBox() const {
    for (HWND w : windows())
        if (className(w) == L"#32770" && IsWindowVisible(w))
            return w;
    return nullptr;
}

std::wstring text(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length))
        return L"";
    // One more than the length, for the terminator: "Quit with 7" has 11 characters and needs 12.
    std::wstring s(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, s.size(), reinterpret_cast<LPARAM>(s.data()),
                             SMTO_ABORTIFHUNG, 5000, &copied))
        return L"";
    // The text may have changed between the two messages, so the number actually copied decides,
    // capped at the length first reported.
    s.resize(std::min<size_t>(copied, length));
    return s;
}

std::wstring className(HWND window) {
    wchar_t name[256];
    int n = GetClassNameW(window, name, 256);
    return std::wstring(name, n > 0 ? n : 0);
}

bool captionStartsWith(HWND window, const std::wstring& prefix) {
    return text(window).starts_with(prefix);
}

std::vector<HWND> children(HWND window) {
    std::vector<HWND> found;
    // EnumChildWindows also descends into the children of children, so the result holds
    // descendants at every depth.
    EnumChildWindows(
        window,
        [](HWND w, LPARAM p) CALLBACK -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

HWND findChild(HWND parent, const std::wstring& wantedClass, const std::wstring& wantedText) {
    for (HWND w : children(parent))
        if (sameName(className(w), wantedClass) && text(w) == wantedText)
            return w;
    return nullptr;
}

const char* iconName(Icon icon) {
    switch (icon) {
    case Icon::None:
        return "none";
    case Icon::Error:
        return "error";
    case Icon::Warning:
        return "warning";
    case Icon::Information:
        return "information";
    case Icon::Question:
        return "question";
    case Icon::Unknown:
        break;
    }
    return "unknown";
}

// The icon handle of another process's message box says nothing here: each process loads
// its own copy of a standard icon, and Wine refuses to read another process's icon. The
// icon control's id differs too (20 on Windows, 0x440 under Wine). What works in both is the
// screen: find the visible static control with SS_ICON, copy its pixels off the screen, and
// compare them with each standard icon drawn here at the same size on the same background.
// The box paints after it appears, so this polls until a match or the deadline.
Icon iconOf(HWND box, DWORD deadlineMs) {
    HWND control = nullptr;
    for (HWND w : children(box))
        if (sameName(className(w), L"Static") &&
            (GetWindowLongW(w, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && IsWindowVisible(w))
            control = w;
    // Its handle is of no use here, but whether there is one at all still tells.
    DWORD_PTR handle = 0;
    if (!control ||
        !SendMessageTimeoutW(control, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 5000, &handle) ||
        !handle)
        return Icon::None;
    RECT r;
    GetWindowRect(control, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return Icon::None;

    const std::pair<Icon, const wchar_t*> standard[] = {{Icon::Error, IDI_ERROR},
                                                        {Icon::Warning, IDI_WARNING},
                                                        {Icon::Information, IDI_INFORMATION},
                                                        {Icon::Question, IDI_QUESTION}};
    // Stays Unknown if no picture matches, for instance when another window covers the box until
    // the deadline.
    Icon found = Icon::Unknown;
    waitUntil(
        [&] {
            // Captured again at each poll, because an earlier copy may predate the painting of the
            // box.
            Pixels screen(w, h);
            HDC desktop = GetDC(nullptr);
            BitBlt(screen.dc, 0, 0, w, h, desktop, r.left, r.top, SRCCOPY);
            ReleaseDC(nullptr, desktop);
            // The pixels are read directly next, so the copy must be complete. They hold red in
            // the high byte, whereas a COLORREF has it in the low one: 0x112233 becomes 0x332211.
            GdiFlush();
            // The icons' corners are transparent: the corner shows the control's background.
            COLORREF background =
                RGB(screen.bits[0] >> 16 & 0xFF, screen.bits[0] >> 8 & 0xFF, screen.bits[0] & 0xFF);
            for (const auto& [icon, id] : standard) {
                Pixels drawn(w, h);
                RECT all{0, 0, w, h};
                HBRUSH brush = CreateSolidBrush(background);
                FillRect(drawn.dc, &all, brush);
                DeleteObject(brush);
                // LoadIconW returns a shared icon, which must not be destroyed.
                DrawIconEx(drawn.dc, 0, 0, LoadIconW(nullptr, id), w, h, 0, nullptr, DI_NORMAL);
                if (drawn == screen) {
                    found = icon;
                    return true;
                }
            }
            return false;
        },
        deadlineMs);
    return found;
}

MessageBoxContent readMessageBox(HWND box) {
    MessageBoxContent content;
    content.caption = text(box);
    if (HWND label = GetDlgItem(box, 0xFFFF))
        content.text = text(label);
    for (HWND w : children(box))
        if (sameName(className(w), L"Button") && (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE))
            content.buttons.push_back(text(w));
    // Can take as long as the default deadline if no standard icon matches.
    content.icon = iconOf(box);
    return content;
}

void press(HWND button) {
    PostMessageW(button, BM_CLICK, 0, 0);
}

void commandOk(HWND dialog) {
    // IDOK goes in the low word and BN_CLICKED, which is 0, in the high one, as if the button had
    // reported a click. No button handle is needed.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

void close(HWND window) {
    // Only posted, so the window may still exist on return; wait for the exit or for the window to
    // go.
    PostMessageW(window, WM_CLOSE, 0, 0);
}

bool roundTrip(HWND window) {
    // WM_NULL asks for nothing, so an answer shows only that the window's thread is taking
    // messages.
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr) != 0;
}

} // namespace driver
