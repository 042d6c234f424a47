// Each account's message history, kept in files of our own across runs and processes.
#pragma once

#include "telvora/store/history_fetch.h"

#include <windows.h>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace telvora {

enum class Direction { Sent, Received };

// One line of the history: "2024-05-01 12:34:56, to +49170123, text" (no line break).
std::string historyLine(const SYSTEMTIME& when, Direction direction, std::string_view number,
                        std::string_view text);

// One line for one account's history.
struct HistoryEntry {
    std::string_view account;
    std::string_view line;
};

class HistoryStore {
  public:
    // How long a writer waits at most for another one that is appending to the same file.
    static constexpr DWORD writerWaitMs = 3000;
    // No deadline of the caller's: the writer waits writerWaitMs.
    static constexpr ULONGLONG noDeadline = ~0ull;
    // The most a fetch hands out (history_fetch.h).
    static constexpr size_t fetchCap = historyFetchCap;

    // The folder named by TELVORA_HOME when set, else "TELVORA" in the user's roaming
    // application-data folder.
    static std::wstring defaultFolder();

    explicit HistoryStore(std::wstring folder) : folder_(std::move(folder)) {}

    // The file that holds an account's history; empty for a text that is not an account
    // (a normalized phone number).
    std::wstring fileOf(std::string_view account) const;

    const std::wstring& folder() const { return folder_; }

    // Adds lines (as made by historyLine) to the accounts' histories, all or none: when one
    // cannot be written, every file is left as it was. Each goes in as storableLine makes it. error
    // (when given) gets the reason, a system error code. The wait for another writer ends after
    // writerWaitMs, or earlier at deadline (a GetTickCount64()), with ERROR_TIMEOUT.
    bool append(std::span<const HistoryEntry> entries, DWORD* error = nullptr,
                ULONGLONG deadline = noDeadline);
    bool append(std::string_view account, std::string_view line, DWORD* error = nullptr,
                ULONGLONG deadline = noDeadline) {
        const HistoryEntry entry{account, line};
        return append(std::span(&entry, 1), error, deadline);
    }

    // Why lines could not be added, in words for the about display, from the error that append
    // gave: "another program kept the history file locked" for ERROR_TIMEOUT, else the system's.
    static std::wstring failureText(DWORD error);

    // The account's history, newest first, CR LF between lines; empty when it has none. Only
    // whole lines; of a history longer than fetchCap, the newest lines that fit in it.
    bool read(std::string_view account, std::string& history) const;

  private:
    std::wstring folder_;
};

} // namespace telvora
