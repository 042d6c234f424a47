// What the TELVORA.dll tests share: the real library loaded by its full path (a fake one lies
// beside the test programs), waiting with deadlines, and a scratch folder for its store.
#pragma once

#include "client/entry_points.h"
#include "api/telvora.h"

#include <commctrl.h>
#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace telvora_test {

// Runs the caller's messages (the library posts progress to bars of this thread) until the
// condition holds or the deadline passes; returns the condition's last value.
template <typename Condition> bool waitFor(Condition done, DWORD deadlineMs = 15000) {
    ULONGLONG end = GetTickCount64() + deadlineMs;
    while (!done()) {
        if (GetTickCount64() > end)
            return done();
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(2);
    }
    return true;
}

inline void pumpPending() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

inline bool loaded() {
    return GetModuleHandleW(TELVORA_DLL_PATH) != nullptr;
}

// The real library, loaded by its full path (or a copy of it), with its entry points.
class LoadedLibrary : public client::EntryPoints {
  public:
    explicit LoadedLibrary(const wchar_t* path = TELVORA_DLL_PATH) {
        module_ = LoadLibraryW(path);
        if (module_)
            static_cast<client::EntryPoints&>(*this) = client::lookUpEntryPoints(module_);
    }
    ~LoadedLibrary() { unload(); }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool ok() const {
        bool all = module_ != nullptr;
        client::forEachEntryPoint(
            *this, [&](auto slot, const char*, api::NeededFor) { all = all && slot; });
        return all;
    }
    void unload() {
        if (module_)
            FreeLibrary(module_);
        module_ = nullptr;
    }

    // Waits for the running transaction to end; its result, or the status still running at
    // the deadline.
    int32_t waitForEnd() {
        waitFor([&] { return getSendStat() == 0 || getSendStat() == -1; });
        return getSendStat();
    }

    // Sends (or fetches) and waits for the end, with no proxy.
    int32_t transact(const char* own, const char* pin, const char* destination, const char* text,
                     api::RequestKind kind = api::RequestKind::Send, HWND bar = nullptr) {
        setProxy("", "", "");
        send(own, pin, destination, text, kind, bar);
        return waitForEnd();
    }

    // The fetched history as the programs read it: length, then a buffer of length + 2.
    std::string history() {
        int32_t length = getHistoryLength();
        std::string buffer(static_cast<size_t>(length) + 2, '\x7f');
        getHistory(buffer.data());
        return buffer.substr(0, buffer.find('\0'));
    }

  private:
    HMODULE module_ = nullptr;
};

// A fresh folder for the library's store, named to it by TELVORA_HOME, removed afterwards.
class ScratchHome {
  public:
    ScratchHome() {
        static int count = 0;
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        path_ =
            std::filesystem::path(temp) / ("telvora-test-" + std::to_string(GetCurrentProcessId()) +
                                           "-" + std::to_string(++count));
        std::filesystem::remove_all(path_);
        SetEnvironmentVariableW(L"TELVORA_HOME", path_.c_str());
    }
    ~ScratchHome() {
        SetEnvironmentVariableW(L"TELVORA_HOME", nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Every file the store made, with its bytes.
    std::vector<std::pair<std::filesystem::path, std::string>> files() const {
        std::vector<std::pair<std::filesystem::path, std::string>> found;
        std::error_code ec;
        if (!std::filesystem::exists(path_, ec))
            return found;
        for (auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            found.emplace_back(entry.path(), bytes.str());
        }
        return found;
    }

    // The lines in every file the store made that a fetch shows (each ends in CR LF). A send's
    // line that was marked as being sent and then withdrawn (nothing went) stays in its file,
    // hidden: closed with a bare LF.
    std::vector<std::string> shownLines() const {
        std::vector<std::string> shown;
        for (auto& [path, bytes] : files())
            for (size_t at = 0, lf; (lf = bytes.find('\n', at)) != std::string::npos; at = lf + 1)
                if (lf > at && bytes[lf - 1] == '\r')
                    shown.push_back(bytes.substr(at, lf - 1 - at));
        return shown;
    }

  private:
    std::filesystem::path path_;
};

// A copy of the library in a folder of its own, with or without a TELVORA.ini.
struct CopiedLibrary {
    explicit CopiedLibrary(const std::optional<std::string>& ini) {
        folder = home.path().parent_path() / (home.path().filename().wstring() + L"-dll");
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(TELVORA_DLL_PATH, folder / L"TELVORA.dll");
        if (ini)
            std::ofstream(folder / L"TELVORA.ini", std::ios::binary) << *ini;
    }
    ~CopiedLibrary() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    ScratchHome home;
    std::filesystem::path folder;
};

inline std::wstring aboutTexts;

inline BOOL CALLBACK collect(HWND child, LPARAM) {
    wchar_t text[512];
    GetWindowTextW(child, text, 512);
    aboutTexts += text;
    aboutTexts += L"\n";
    return TRUE;
}

inline void CALLBACK readAndClose(HWND, UINT, UINT_PTR timer, DWORD) {
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM) CALLBACK -> BOOL {
            if (!IsWindowVisible(w))
                return TRUE;
            EnumChildWindows(w, collect, 0);
            PostMessageW(GetDlgItem(w, IDOK), BM_CLICK, 0, 0);
            return FALSE;
        },
        0);
    if (!aboutTexts.empty())
        KillTimer(nullptr, timer);
}

// The texts of the about display, read from inside its own loop; the display is closed.
inline std::wstring aboutOf(LoadedLibrary& library) {
    aboutTexts.clear();
    SetTimer(nullptr, 0, 20, readAndClose);
    library.about();
    return aboutTexts;
}

// Splits a history text at its CR LF line breaks.
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    if (text.empty())
        return result;
    size_t at = 0;
    for (;;) {
        size_t end = text.find("\r\n", at);
        result.push_back(text.substr(at, end - at));
        if (end == std::string::npos)
            break;
        at = end + 2;
    }
    return result;
}

// A file's bytes; empty when it cannot be read.
inline std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A test program beside this one (the client that drives the library from another process).
inline std::wstring besideMe(const wchar_t* name) {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    return (std::filesystem::path(std::wstring(self, n)).parent_path() / name).wstring();
}

// Starts a program with a command line; it inherits our environment (TELVORA_HOME).
inline HANDLE start(const std::wstring& program, const std::wstring& arguments) {
    std::wstring line = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &pi))
        return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

// The exit code, or STILL_ACTIVE if it has not ended by the deadline (it is then stopped).
inline DWORD finish(HANDLE process, DWORD deadlineMs = 30000) {
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process, deadlineMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process, &code);
    else
        TerminateProcess(process, 99);
    CloseHandle(process);
    return code;
}

// Another process (telvora_client) holding the writer's turn on a history file until released.
class TurnHolder {
  public:
    explicit TurnHolder(const std::filesystem::path& file) {
        std::wstring tag = std::to_wstring(GetCurrentProcessId());
        std::wstring heldName = L"telvora-test-held-" + tag,
                     releaseName = L"telvora-test-release-" + tag;
        held_ = CreateEventW(nullptr, TRUE, FALSE, heldName.c_str());
        release_ = CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str());
        process_ = start(besideMe(L"telvora_client.exe"),
                         L"hold-turn \"" + file.wstring() + L"\" " + heldName + L" " + releaseName);
        holding_ = process_ && WaitForSingleObject(held_, 15000) == WAIT_OBJECT_0;
    }
    ~TurnHolder() {
        if (process_)
            release();
        CloseHandle(held_);
        CloseHandle(release_);
    }
    TurnHolder(const TurnHolder&) = delete;
    TurnHolder& operator=(const TurnHolder&) = delete;

    bool holding() const { return holding_; }
    // Gives the turn back; the holder's exit code.
    DWORD release() {
        SetEvent(release_);
        DWORD code = finish(process_);
        process_ = nullptr;
        return code;
    }

  private:
    HANDLE held_ = nullptr, release_ = nullptr, process_ = nullptr;
    bool holding_ = false;
};

} // namespace telvora_test
