#include "client/library_calls.h"

#include "win/procedure.h"
#include "win/system_message.h"
#include "win/text.h"

#include <cstring>
#include <stdexcept>

namespace client {
namespace {

// Errors carry their text in the system's words, as ANSI text like every other message.
[[noreturn]] void fail(const std::wstring& message) {
    throw std::runtime_error(win::ansiFromUtf16(message));
}

} // namespace

LibraryCalls::LibraryCalls(const EntryPoints& bound) : entries_(bound) {}

LibraryCalls LibraryCalls::boundAtFirstCall(std::wstring file) {
    LibraryCalls library;
    library.bindAtFirstCall_ = true;
    library.file_ = std::move(file);
    return library;
}

bool LibraryCalls::canTransact(telvora::RequestKind kind) const {
    if (bindAtFirstCall_)
        return true;
    bool bound = entries_.setProxy && entries_.send && entries_.getSendStat;
    if (kind == telvora::FetchHistory)
        bound = bound && entries_.getHistoryLength && entries_.getHistory;
    return bound;
}

bool LibraryCalls::canShowAbout() const {
    return bindAtFirstCall_ || entries_.about;
}

HMODULE LibraryCalls::module() {
    if (module_)
        return module_;
    // By plain file name: the program's start-up allows only its own folder and System32.
    module_ = LoadLibraryW(file_.c_str());
    if (!module_) {
        DWORD error = GetLastError();
        bool missing = error == ERROR_MOD_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ||
                       error == ERROR_PATH_NOT_FOUND;
        // A missing file is named; a file that is there but cannot be loaded is not.
        fail(missing ? file_ + L": " + win::systemMessage(error) : win::systemMessage(error));
    }
    return module_;
}

// Bound: the slot as it is (the caller asked canTransact or canShowAbout first). Bound at
// first call: looked up now if it is not yet, and remembered.
template <typename Fn> Fn LibraryCalls::entryPoint(Fn& slot, const char* name) {
    if (slot || !bindAtFirstCall_)
        return slot;
    HMODULE library = module();
    slot = win::procedure<Fn>(library, name);
    if (!slot) {
        DWORD error = GetLastError();
        fail(std::wstring(name, name + strlen(name)) + L" in " + file_ + L": " +
             win::systemMessage(error));
    }
    return slot;
}

// Each converted text is a temporary: it lives until the call returns.
void LibraryCalls::setProxy(std::wstring_view server, std::wstring_view user,
                            std::wstring_view password) {
    entryPoint(entries_.setProxy, "TELVORA_SetProxy")(win::ansiFromUtf16(server).c_str(),
                                                      win::ansiFromUtf16(user).c_str(),
                                                      win::ansiFromUtf16(password).c_str());
}

void LibraryCalls::send(std::wstring_view ownNumber, std::wstring_view pin,
                        std::wstring_view destination, std::wstring_view text,
                        telvora::RequestKind kind, HWND progressBar) {
    entryPoint(entries_.send, "TELVORA_Send")(win::ansiFromUtf16(ownNumber).c_str(),
                                              win::ansiFromUtf16(pin).c_str(),
                                              win::ansiFromUtf16(destination).c_str(),
                                              win::ansiFromUtf16(text).c_str(), kind, progressBar);
}

int32_t LibraryCalls::sendStatus() {
    return entryPoint(entries_.getSendStat, "TELVORA_GETSendStat")();
}

int32_t LibraryCalls::historyLength() {
    return entryPoint(entries_.getHistoryLength, "TELVORA_GETHistoryLength")();
}

void LibraryCalls::history(char* buffer) {
    entryPoint(entries_.getHistory, "TELVORA_GETHistory")(buffer);
}

void LibraryCalls::about() {
    entryPoint(entries_.about, "TELVORA_About")();
}

} // namespace client
