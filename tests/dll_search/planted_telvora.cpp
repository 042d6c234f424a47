// A TELVORA.dll planted where the programs must never look for it: in their current folder
// or in a folder on PATH. If a program loads it all the same, it leaves a mark: the file that
// PLANTED_TELVORA_MARK names, holding the path it was loaded from. It exports every entry
// point by name and by ordinal, so that a program would bind it as it binds the real one.
#include <windows.h>

#include <cstdint>

namespace {

void leaveMark(HMODULE self) {
    wchar_t mark[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"PLANTED_TELVORA_MARK", mark, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return;
    wchar_t loadedFrom[MAX_PATH];
    DWORD length = GetModuleFileNameW(self, loadedFrom, MAX_PATH);
    HANDLE file =
        CreateFileW(mark, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, loadedFrom, length * sizeof(wchar_t), &written, nullptr);
    CloseHandle(file);
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        leaveMark(instance);
    return TRUE;
}

// The entry points do nothing: the mark is what the tests look for.
extern "C" {
void WINAPI TELVORA_GETHistory(char*) {}
int32_t WINAPI TELVORA_GETHistoryLength() {
    return 0;
}
int32_t WINAPI TELVORA_GETSendStat() {
    return 0;
}
void WINAPI TELVORA_Send(const char*, const char*, const char*, const char*, int32_t, HWND) {}
void WINAPI TELVORA_SetProxy(const char*, const char*, const char*) {}
void WINAPI TELVORA_About() {}
}
