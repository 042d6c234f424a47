// A history file open in this process, as the readers built without Windows see one
// (history_fetch.h): its bytes, and whether a pending line's writer still holds its lock.
#pragma once

#include "telvora/store/history_fetch.h"
#include "telvora/store/history_pending.h"
#include "telvora/store/positioned_io.h"

#include <windows.h>
#include <cstddef>
#include <cstdint>

namespace telvora {

class OpenHistoryFile final : public HistoryFile {
  public:
    explicit OpenHistoryFile(HANDLE file) : file_(file) {}
    bool readAt(uint64_t position, char* buffer, size_t size) override {
        return telvora::readAt(file_, position, buffer, size);
    }
    bool pendingLineHeld(uint64_t position) override {
        return telvora::pendingLineHeld(file_, position);
    }

  private:
    HANDLE file_;
};

} // namespace telvora
