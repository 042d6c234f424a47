// A fetch of a history: its newest lines, from the file's end backwards. A line without its
// CR LF is taken as still being written (or as a fragment) and left out, but for the outcome of a
// pending line that its settling note follows (history_pending.cpp): that shows, and the pending
// line does not.
//
// What a fetch hands out is text for a caller that reads it up to its first NUL: a NUL in a
// line (only a damaged file holds one; the store writes none) is handed out as a blank, so
// that it cannot hide the lines after it. A line longer than a fetch holds (also only a
// damaged file's) shows its start, cut, and says so; the older lines follow it.
//
// No Windows header: it is also built natively and fuzzed (tests/native/); history_read.cpp
// hands it the open file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace telvora {

// The most a fetch hands out: the newest lines of a longer history, whole, up to this many
// bytes (CR LF between lines included). The programs set all of it into their message field at
// once, and the window answers nothing meanwhile: the cap keeps that short (docs/benchmarks.md,
// "A history shown").
inline constexpr size_t historyFetchCap = 32 * 1024;

// The history file as a fetch reads it.
class HistoryFile {
  public:
    // Reads size bytes at position into buffer: all of them, or false.
    virtual bool readAt(uint64_t position, char* buffer, size_t size) = 0;
    // Whether the writer of the pending line at position still holds its lock (its send runs,
    // or its outcome waits in the backlog of a process that runs).
    virtual bool pendingLineHeld(uint64_t position) = 0;

  protected:
    ~HistoryFile() = default;
};

// The newest lines of the file's first size bytes added to history (empty when called), newest
// first, CR LF between lines: only whole lines; of a history longer than historyFetchCap, the
// newest lines that fit in it. False when the file could not be read.
bool fetchHistory(HistoryFile& file, uint64_t size, std::string& history);

} // namespace telvora
