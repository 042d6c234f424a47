// The gateway library as every program calls it: its entry points, reached through a
// table that is either bound already (at start-up, or by the system loader) or bound piece by
// piece at each entry point's first call. Texts are the windows' texts; each is converted to
// a library text for its call only.
#pragma once

#include "client/entry_points.h"

#include <string>
#include <string_view>

namespace client {

class LibraryCalls {
  public:
    // Entry points bound already; one left null is never called.
    explicit LibraryCalls(const EntryPoints& bound);
    // Nothing bound yet: the file is loaded (by this plain name) at the first call of any
    // entry point, and each entry point is looked up at its own first call. A file or entry
    // point that is missing raises std::runtime_error there, in the system's words.
    static LibraryCalls boundAtFirstCall(std::wstring file);

    // Whether a transaction of this kind can run: every entry point it calls is bound, or
    // will be at its call.
    bool canTransact(api::RequestKind kind) const;
    bool canShowAbout() const;
    // What is bound now.
    const EntryPoints& bound() const { return entries_; }

    void setProxy(std::wstring_view server, std::wstring_view user, std::wstring_view password);
    void send(std::wstring_view ownNumber, std::wstring_view pin, std::wstring_view destination,
              std::wstring_view text, api::RequestKind kind, HWND progressBar);
    int32_t sendStatus();
    int32_t historyLength();
    void history(char* buffer);
    void about();

  private:
    LibraryCalls() = default;
    template <typename Fn> Fn entryPoint(Fn& slot);
    HMODULE module();

    EntryPoints entries_;
    bool bindAtFirstCall_ = false;
    std::wstring file_;
    HMODULE module_ = nullptr; // never unloaded: it stays until the process ends
};

} // namespace client
