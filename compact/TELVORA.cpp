#include "compact/TELVORA.h"

#include "gateway/telvora.h"
#include "win/system_message.h"
#include "win/text.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace TELVORA {
namespace {

const wchar_t* const kLibrary = L"TELVORA.dll";

HMODULE library = nullptr; // never unloaded: it stays until the process ends

// Errors carry their text in the platform's words, as ANSI text like every other message.
[[noreturn]] void fail(const std::wstring& message) {
    throw std::runtime_error(win::ansiFromUtf16(message));
}

HMODULE loadLibrary() {
    if (library)
        return library;
    // Load by plain file name, but never from the current directory: a TELVORA.dll planted
    // beside a document the user opened from must not run in our process.
    SetDllDirectoryW(L"");
    library = LoadLibraryW(kLibrary);
    if (!library) {
        DWORD error = GetLastError();
        bool missing = error == ERROR_MOD_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ||
                       error == ERROR_PATH_NOT_FOUND;
        // A missing file is named; a file that is there but cannot be loaded is not.
        fail(missing ? std::wstring(kLibrary) + L": " + win::systemMessage(error)
                     : win::systemMessage(error));
    }
    return library;
}

// The entry point's address, looked up at its first call and remembered.
template <typename Fn> Fn entryPoint(Fn& slot, const char* name) {
    if (slot)
        return slot;
    HMODULE module = loadLibrary();
    FARPROC address = GetProcAddress(module, name);
    if (!address) {
        DWORD error = GetLastError();
        fail(std::wstring(name, name + strlen(name)) + L" in " + kLibrary + L": " +
             win::systemMessage(error));
    }
    slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(address));
    return slot;
}

struct Free {
    void operator()(char* p) const { std::free(p); }
};
std::unique_ptr<char, Free> history;
size_t historyBytes = 0;

} // namespace

void* (*allocateZeroed)(size_t, size_t) = std::calloc;

// Each converted text is a temporary: it lives until the call returns.
void TELVORA_Send(std::wstring_view ownNumber, std::wstring_view pin, std::wstring_view destination,
                  std::wstring_view text, int32_t requestKind, int32_t progressBar) {
    static telvora::Send_fn fn;
    // The handle travels as a 32-bit integer; window handles are sign-extended to 64 bits.
    HWND handle = reinterpret_cast<HWND>(static_cast<intptr_t>(progressBar));
    entryPoint(fn, "TELVORA_Send")(win::ansiFromUtf16(ownNumber).c_str(),
                                   win::ansiFromUtf16(pin).c_str(),
                                   win::ansiFromUtf16(destination).c_str(),
                                   win::ansiFromUtf16(text).c_str(), requestKind, handle);
}

int32_t TELVORA_GETSendStat() {
    static telvora::GETSendStat_fn fn;
    return entryPoint(fn, "TELVORA_GETSendStat")();
}

void TELVORA_SetProxy(std::wstring_view server, std::wstring_view user,
                      std::wstring_view password) {
    static telvora::SetProxy_fn fn;
    entryPoint(fn, "TELVORA_SetProxy")(win::ansiFromUtf16(server).c_str(),
                                       win::ansiFromUtf16(user).c_str(),
                                       win::ansiFromUtf16(password).c_str());
}

void TELVORA_GETHistory(char* buffer) {
    static telvora::GETHistory_fn fn;
    entryPoint(fn, "TELVORA_GETHistory")(buffer);
}

int32_t TELVORA_GETHistoryLength() {
    static telvora::GETHistoryLength_fn fn;
    return entryPoint(fn, "TELVORA_GETHistoryLength")();
}

void TELVORA_About() {
    static telvora::About_fn fn;
    entryPoint(fn, "TELVORA_About")();
}

char* historyBuffer() {
    return history.get();
}

size_t historyBufferBytes() {
    return historyBytes;
}

bool newHistoryBuffer(int32_t characters) {
    if (characters < 0)
        return false;
    auto* bytes = static_cast<char*>(allocateZeroed(static_cast<size_t>(characters), 2));
    if (!bytes)
        return false;
    history.reset(bytes); // the previous buffer is freed
    historyBytes = static_cast<size_t>(characters) * 2;
    return true;
}

} // namespace TELVORA
