// The turn of one writer of a history file: while a writer holds it, no other writer (in this
// process or another) appends to that file.
#pragma once

#include <windows.h>

namespace telvora {

class WriterTurn {
  public:
    // Waits at most waitMs for the turn; check the result with bool and timedOut().
    WriterTurn(HANDLE file, DWORD waitMs);
    ~WriterTurn();
    WriterTurn(const WriterTurn&) = delete;
    WriterTurn& operator=(const WriterTurn&) = delete;

    explicit operator bool() const { return locked_; }
    // True when another writer kept the turn for the whole wait.
    bool timedOut() const { return timedOut_; }

  private:
    HANDLE file_;
    bool locked_ = false;
    bool timedOut_ = false;
};

} // namespace telvora
