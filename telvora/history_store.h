// Each account's message history, kept in files of our own across runs and processes.
#pragma once

#include <windows.h>
#include <string>
#include <string_view>

namespace telvora {

enum class Direction { Sent, Received };

// One line of the history: "2024-05-01 12:34:56, to +49170123, text" (no line break).
std::string historyLine(const SYSTEMTIME& when, Direction direction, std::string_view number,
                        std::string_view text);

class HistoryStore {
  public:
    // The folder named by TELVORA_HOME when set, else "TELVORA" in the user's roaming
    // application-data folder.
    static std::wstring defaultFolder();

    explicit HistoryStore(std::wstring folder) : folder_(std::move(folder)) {}

    // The file that holds an account's history; empty for a text that is not an account
    // (a normalized phone number).
    std::wstring fileOf(std::string_view account) const;

    // Adds one line (as made by historyLine) to the account's history.
    bool append(std::string_view account, std::string_view line);

    // The account's history, newest first, CR LF between lines; empty when it has none.
    bool read(std::string_view account, std::string& history) const;

  private:
    std::wstring folder_;
};

} // namespace telvora
