// Reading a history for a fetch: its newest lines, from the file's end backwards. Readers take
// no lock, so they never wait for a writer: a line without its CR LF is taken as still being
// written (or as a fragment) and left out.
#include "telvora/store/history_store.h"
#include "telvora/store/line_feed_scan.h"
#include "telvora/store/positioned_io.h"
#include "win/unique_handle.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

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

    // The file is read from its end, a chunk at a time, into one small buffer, and each chunk's
    // complete lines go straight into the history, newest first: no second copy of a long
    // history. Every chunk but the first (the file's start) begins just after an LF, so it
    // holds whole lines only; the file's last bytes after its last LF are an unfinished line
    // and are left out, and so is every line that ends in a bare LF (a closed fragment).
    // Pieces smaller than the cap: a fetch at the cap reads a few.
    size_t capacity = 16 * 1024;
    std::unique_ptr<char[]> chunk;
    size_t allocated = 0;
    std::vector<size_t> starts;
    uint64_t end = static_cast<uint64_t>(fileSize.QuadPart);
    bool first = true;
    while (end > 0) {
        uint64_t begin = end > capacity ? end - capacity : 0;
        size_t size = static_cast<size_t>(end - begin);
        if (allocated < size) {
            chunk.reset(new char[size]);
            allocated = size;
        }
        const char* data = chunk.get();
        if (!readAt(file.get(), begin, chunk.get(), size))
            return false;

        // The chunk's first line starts after its first LF (the bytes before it belong to a
        // line that the next chunk reads whole). A line longer than the chunk: read more.
        size_t from = 0;
        if (begin > 0) {
            const char* lf = nextLineFeed(data, data + size);
            if (lf >= data + size - 1) {
                if (capacity > fetchCap + 2)
                    return true; // a line that could never fit: it and all before it stay out
                capacity *= 2;
                continue;
            }
            from = static_cast<size_t>(lf - data) + 1;
        }
        starts.clear();
        size_t at = from;
        while (at < size) {
            const char* lf = nextLineFeed(data + at, data + size);
            if (lf == data + size)
                break;
            starts.push_back(at);
            at = static_cast<size_t>(lf - data) + 1;
        }
        starts.push_back(at); // just past the chunk's last complete line

        for (size_t i = starts.size() - 1; i > 0; --i) {
            size_t lineBegin = starts[i - 1];
            size_t lineEnd = starts[i] - 1; // its LF
            if (lineEnd == lineBegin || data[lineEnd - 1] != '\r')
                continue;
            --lineEnd;
            // CR LF between lines: before every line but the newest.
            size_t separator = first ? 0 : 2;
            if (history.size() + separator + (lineEnd - lineBegin) > fetchCap)
                return true; // the older lines stay out, whole
            history.append("\r\n", separator);
            first = false;
            history.append(data + lineBegin, lineEnd - lineBegin);
        }
        end = begin + from;
    }
    return true;
}

} // namespace telvora
