// Each account's message history, kept in files of our own across runs and processes.
#pragma once

#include "telvora/store/history_fetch.h"

#include <windows.h>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace telvora {

enum class Direction { Sent, Received };

// One line of the history: "2024-05-01 12:34:56, to +49170123, text" (no line break).
std::string historyLine(const SYSTEMTIME& when, Direction direction, std::string_view number,
                        std::string_view text);

// One line for one account's history. A hidden one (a note: delivery_notes.h) ends in a bare LF,
// so no fetch and no version shows it; it must not end in a blank.
struct HistoryEntry {
    std::string_view account;
    std::string_view line;
    bool hidden = false;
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

    // Appends what compose says to the account's history, all or none, with the file's turn held
    // from before compose reads it to after the write: compose sees the file as it is (its
    // first size bytes, up to where the append goes) and fills lines (each as in append; none:
    // nothing is written). False when compose does, with ERROR_READ_FAULT. The wait as append's.
    struct NewLine {
        std::string text;
        bool hidden = false; // as HistoryEntry's
    };
    using Compose =
        std::function<bool(HistoryFile& file, uint64_t size, std::vector<NewLine>& lines)>;
    bool appendComposed(std::string_view account, const Compose& compose, DWORD* error = nullptr,
                        ULONGLONG deadline = noDeadline) const;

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
