// The store keeps one file per account, "history-<account>.txt", in the order the messages
// came (oldest first), each line ending in CR LF and already in the form the history shows.
// Appending is then one write (history_append.cpp), and a fetch only reverses the order of the
// lines (history_read.cpp). Two programs may use the store at once: writers take turns, readers
// take no lock. Where the files are: history_folder.cpp.
// Texts are kept as the gateways hand them over: UTF-8 (see history_text.h).
#include "telvora/store/history_store.h"
#include "win/system_message.h"

#include <cstdio>

namespace telvora {

std::string historyLine(const SYSTEMTIME& when, Direction direction, std::string_view number,
                        std::string_view text) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u", when.wYear, when.wMonth,
                  when.wDay, when.wHour, when.wMinute, when.wSecond);
    std::string line = stamp;
    line += direction == Direction::Sent ? ", to " : ", from ";
    line += number;
    line += ", ";
    // One line per message: the line breaks (and other control characters) of a multi-line
    // text become blanks.
    for (char c : text)
        line += static_cast<unsigned char>(c) < ' ' ? ' ' : c;
    return line;
}

std::wstring HistoryStore::failureText(DWORD error) {
    if (error == ERROR_TIMEOUT)
        return L"another program kept the history file locked";
    return win::systemMessage(error == ERROR_SUCCESS ? ERROR_WRITE_FAULT : error);
}

std::wstring HistoryStore::fileOf(std::string_view account) const {
    // Only a leading "+" and digits reach the file name, so no account text can name another
    // folder or file ("..", "\\", ":", device names).
    if (account.find_first_of("0123456789") == std::string_view::npos || account.size() > 32)
        return {};
    std::wstring name = L"history-";
    for (size_t i = 0; i < account.size(); ++i) {
        char c = account[i];
        if (!((c >= '0' && c <= '9') || (c == '+' && i == 0)))
            return {};
        name += static_cast<wchar_t>(c);
    }
    return folder_ + L"\\" + name + L".txt";
}

} // namespace telvora
