// Reading a history for a fetch: the file opened for reading, and read as history_fetch.h
// says. Readers take no lock, so they never wait for a writer.
#include "telvora/store/history_fetch.h"
#include "telvora/store/history_pending.h"
#include "telvora/store/open_history_file.h"
#include "telvora/store/history_store.h"
#include "telvora/store/positioned_io.h"
#include "win/unique_handle.h"

#include <algorithm>
#include <cstdint>

namespace telvora {

bool HistoryStore::read(std::string_view account, std::string& history) const {
    history.clear();
    std::wstring path = fileOf(account);
    if (path.empty())
        return false;
    win::Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        DWORD error = GetLastError();
        // No file yet: an account that has no messages.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    LARGE_INTEGER fileSize{};
    if (!GetFileSizeEx(file.get(), &fileSize))
        return false;
    // A longer history is cut to its newest part (whole lines): more is not something a text
    // area can show anyway, and a history that keeps growing must stay fetchable.
    history.reserve(static_cast<size_t>(std::min<uint64_t>(fileSize.QuadPart, fetchCap)));
    OpenHistoryFile opened(file.get());
    return fetchHistory(opened, static_cast<uint64_t>(fileSize.QuadPart), history);
}

} // namespace telvora
