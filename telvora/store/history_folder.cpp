// The folder the history lives in: TELVORA_HOME (the tests' own), else "TELVORA" in the user's
// roaming application-data folder; made when the first line needs it.
#include "telvora/store/history_folder.h"
#include "telvora/store/history_store.h"
#include "win/procedure.h"

#include <shlobj.h>

namespace telvora {
namespace {

std::wstring environment(const wchar_t* name) {
    wchar_t value[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(value, n) : std::wstring();
}

// The user's roaming application-data folder; empty when the system does not say. shell32
// (and ole32, which frees its answer) are loaded here, by the first transaction, and not with
// the library: the programs load the library while they start, and under Wine these two cost
// as much as all the rest of it.
std::wstring roamingAppData() {
    using GetKnownFolder = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
    using FreeTaskMemory = void(WINAPI*)(LPVOID);
    static const auto getKnownFolder =
        win::systemProcedure<GetKnownFolder>(L"shell32.dll", "SHGetKnownFolderPath");
    static const auto freeTaskMemory =
        win::systemProcedure<FreeTaskMemory>(L"ole32.dll", "CoTaskMemFree");
    if (!getKnownFolder || !freeTaskMemory)
        return {};
    std::wstring folder;
    PWSTR known = nullptr;
    if (SUCCEEDED(getKnownFolder(FOLDERID_RoamingAppData, 0, nullptr, &known)))
        folder = known;
    freeTaskMemory(known);
    return folder;
}

std::wstring fullPath(const std::wstring& path) {
    wchar_t full[MAX_PATH];
    DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return n > 0 && n < MAX_PATH ? std::wstring(full, n) : path;
}

} // namespace

std::wstring HistoryStore::defaultFolder() {
    std::wstring home = environment(L"TELVORA_HOME");
    if (!home.empty())
        return fullPath(home);
    std::wstring appData = roamingAppData();
    if (appData.empty())
        appData = environment(L"APPDATA");
    return appData + L"\\TELVORA";
}

// With kernel32 alone: DllMain's last flush may need it, and no library may be loaded under
// the loader lock.
DWORD makeFolders(const std::wstring& path) {
    auto make = [&] {
        if (CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
            return static_cast<DWORD>(ERROR_SUCCESS);
        return GetLastError();
    };
    DWORD made = make();
    if (made != ERROR_PATH_NOT_FOUND)
        return made;
    size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos || cut == 0 || path[cut - 1] == L':' || path[cut - 1] == L'\\')
        return made; // a drive or share that is not there
    DWORD parent = makeFolders(path.substr(0, cut));
    return parent == ERROR_SUCCESS ? make() : parent;
}

win::Handle openForWriting(const std::wstring& path, const std::wstring& folder, DWORD& error) {
    auto open = [&] {
        return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE handle = open();
    // The folder is made when a file needs it (not looked for on every append).
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND) {
        DWORD made = makeFolders(folder);
        if (made != ERROR_SUCCESS) {
            error = made;
            return {};
        }
        handle = open();
    }
    if (handle == INVALID_HANDLE_VALUE)
        error = GetLastError();
    return win::Handle(handle);
}

} // namespace telvora
