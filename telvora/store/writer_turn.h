// The turn of one writer of a history file: while a writer holds it, no other writer (in this
// process or another) appends to that file.
#pragma once

#include <windows.h>
#include <cstdint>
#include <string>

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
    // Why there is no turn, as a system error code: ERROR_TIMEOUT when another writer kept it.
    DWORD failure() const { return timedOut_ ? ERROR_TIMEOUT : ERROR_LOCK_VIOLATION; }

  private:
    HANDLE file_;
    bool locked_ = false;
    bool timedOut_ = false;
};

// Where the holder of the turn appends to a history file: at its end, after a bare LF that
// closes the fragment someone left there (a file cut short by a crash or a copy); closing gets
// that LF, or nothing. False, and error gets why, when the file cannot be read.
bool appendPoint(HANDLE file, uint64_t& end, std::string& closing, DWORD& error);

} // namespace telvora
