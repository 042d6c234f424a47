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

// Whether every entry point needed for that use is bound. A history fetch is a transaction:
// it needs those of every transaction as well as its own.
bool boundFor(const EntryPoints& table, api::NeededFor use) {
    bool bound = true;
    forEachEntryPoint(table, [&](auto slot, const char*, api::NeededFor neededFor) {
        bool needed = neededFor == use || (use == api::NeededFor::HistoryFetch &&
                                           neededFor == api::NeededFor::EveryTransaction);
        if (needed && !slot)
            bound = false;
    });
    return bound;
}

// The exported name of one slot of the table.
template <typename Fn> const char* nameOf(const EntryPoints& table, const Fn& slot) {
    const char* found = nullptr;
    forEachEntryPoint(table, [&](const auto& each, const char* name, api::NeededFor) {
        if (static_cast<const void*>(&each) == static_cast<const void*>(&slot))
            found = name;
    });
    return found;
}

} // namespace

LibraryCalls::LibraryCalls(const EntryPoints& bound) : entries_(bound) {}

LibraryCalls LibraryCalls::boundAtFirstCall(std::wstring file) {
    LibraryCalls library;
    library.bindAtFirstCall_ = true;
    library.file_ = std::move(file);
    return library;
}

bool LibraryCalls::canTransact(api::RequestKind kind) const {
    return bindAtFirstCall_ || boundFor(entries_, kind == api::RequestKind::FetchHistory
                                                      ? api::NeededFor::HistoryFetch
                                                      : api::NeededFor::EveryTransaction);
}

bool LibraryCalls::canShowAbout() const {
    return bindAtFirstCall_ || boundFor(entries_, api::NeededFor::AboutDisplay);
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
template <typename Fn> Fn LibraryCalls::entryPoint(Fn& slot) {
    if (slot || !bindAtFirstCall_)
        return slot;
    const char* name = nameOf(entries_, slot);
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
    entryPoint(entries_.setProxy)(win::ansiFromUtf16(server).c_str(),
                                  win::ansiFromUtf16(user).c_str(),
                                  win::ansiFromUtf16(password).c_str());
}

void LibraryCalls::send(std::wstring_view ownNumber, std::wstring_view pin,
                        std::wstring_view destination, std::wstring_view text,
                        api::RequestKind kind, HWND progressBar) {
    entryPoint(entries_.send)(win::ansiFromUtf16(ownNumber).c_str(),
                              win::ansiFromUtf16(pin).c_str(),
                              win::ansiFromUtf16(destination).c_str(),
                              win::ansiFromUtf16(text).c_str(), kind, progressBar);
}

int32_t LibraryCalls::sendStatus() {
    return entryPoint(entries_.getSendStat)();
}

int32_t LibraryCalls::historyLength() {
    return entryPoint(entries_.getHistoryLength)();
}

void LibraryCalls::history(char* buffer) {
    entryPoint(entries_.getHistory)(buffer);
}

void LibraryCalls::about() {
    entryPoint(entries_.about)();
}

} // namespace client
