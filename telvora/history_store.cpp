// The store keeps one file per account, "history-<account>.txt", in the order the messages
// came (oldest first), each line ending in CR LF and already in the form the history shows.
// Appending is then one write, and a fetch only reverses the order of the lines.
//
// Two programs may use the store at once. Writers take turns: each holds an exclusive lock
// (LockFileEx) on one byte far beyond any data while it appends, so lines never interleave or
// overwrite each other. Readers take no lock, so they never wait for a writer nor are refused
// by one (locked bytes cannot be read on Windows): a line is appended in a single write, and a
// last line without its CR LF is taken as still being written and left out.
// Texts are kept as the bytes that reached the library (the system's ANSI code page).
#include "telvora/history_store.h"

#include <shlobj.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace telvora {
namespace {

// The writers' turn: an exclusive lock on the file's last possible byte, which never holds
// data. Released on unlock, or by the system when a writer's process ends.
class WriterTurn {
  public:
    explicit WriterTurn(HANDLE file) : file_(file) {
        OVERLAPPED at = sentinel();
        locked_ = LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at);
    }
    ~WriterTurn() {
        if (locked_) {
            OVERLAPPED at = sentinel();
            UnlockFileEx(file_, 0, 1, 0, &at);
        }
    }
    WriterTurn(const WriterTurn&) = delete;
    WriterTurn& operator=(const WriterTurn&) = delete;
    explicit operator bool() const { return locked_ != FALSE; }

  private:
    static OVERLAPPED sentinel() {
        OVERLAPPED at{};
        at.Offset = MAXDWORD - 1;
        at.OffsetHigh = MAXDWORD >> 1;
        return at;
    }
    HANDLE file_;
    BOOL locked_;
};

class File {
  public:
    explicit File(HANDLE h) : h_(h) {}
    ~File() {
        if (h_ != INVALID_HANDLE_VALUE)
            CloseHandle(h_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE h_;
};

std::wstring environment(const wchar_t* name) {
    wchar_t value[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(value, n) : std::wstring();
}

std::wstring fullPath(const std::wstring& path) {
    wchar_t full[MAX_PATH];
    DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return n > 0 && n < MAX_PATH ? std::wstring(full, n) : path;
}

// Reads size bytes at a position, into a buffer of the caller's.
bool readAt(HANDLE file, uint64_t position, char* buffer, size_t size) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD got = 0;
    return ReadFile(file, buffer, static_cast<DWORD>(size), &got, &at) && got == size;
}

// True when the file is empty or its last line is complete. A line is written in one call,
// so only a failing disk leaves half of one; the next line must not be glued to it.
bool endsWithLineBreak(HANDLE file) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart == 0)
        return true;
    if (size.QuadPart < 2)
        return false;
    LARGE_INTEGER at{};
    at.QuadPart = size.QuadPart - 2;
    char last[2] = {};
    DWORD got = 0;
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
           ReadFile(file, last, 2, &got, nullptr) && got == 2 && last[0] == '\r' && last[1] == '\n';
}

// The first LF from p on, or end. Eight bytes at a time (a byte of w ^ "\n\n..." is zero where
// w has an LF): far quicker on long histories than the C runtime's memchr, which on some
// systems walks byte by byte.
const char* nextLineFeed(const char* p, const char* end) {
    constexpr uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080, lf = ones * '\n';
    while (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        uint64_t x = w ^ lf;
        if ((x - ones) & ~x & highs)
            break;
        p += 8;
    }
    while (p < end && *p != '\n')
        ++p;
    return p;
}

} // namespace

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

std::wstring HistoryStore::defaultFolder() {
    std::wstring home = environment(L"TELVORA_HOME");
    if (!home.empty())
        return fullPath(home);
    std::wstring appData;
    PWSTR known = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known)))
        appData = known;
    CoTaskMemFree(known);
    if (appData.empty())
        appData = environment(L"APPDATA");
    return appData + L"\\TELVORA";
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

bool HistoryStore::append(std::string_view account, std::string_view line) {
    std::wstring path = fileOf(account);
    if (path.empty())
        return false;
    int made = SHCreateDirectoryExW(nullptr, folder_.c_str(), nullptr);
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS && made != ERROR_FILE_EXISTS)
        return false;
    File file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    WriterTurn turn(file.get());
    if (!turn)
        return false;

    std::string record;
    if (!endsWithLineBreak(file.get()))
        record = "\r\n";
    record.append(line).append("\r\n");
    LARGE_INTEGER end{};
    DWORD written = 0;
    return SetFilePointerEx(file.get(), end, nullptr, FILE_END) &&
           WriteFile(file.get(), record.data(), static_cast<DWORD>(record.size()), &written,
                     nullptr) &&
           written == record.size();
}

bool HistoryStore::read(std::string_view account, std::string& history) const {
    history.clear();
    std::wstring path = fileOf(account);
    if (path.empty())
        return false;
    File file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        DWORD error = GetLastError();
        // No file yet: an account that has no messages.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    LARGE_INTEGER fileSize{};
    // A history far beyond this is not something a text area can show anyway.
    if (!GetFileSizeEx(file.get(), &fileSize) || fileSize.QuadPart > 256 * 1024 * 1024)
        return false;
    history.reserve(static_cast<size_t>(fileSize.QuadPart));

    // The file is read from its end, a chunk at a time, into one small buffer, and each chunk's
    // complete lines go straight into the history, newest first: no second copy of a long
    // history. Every chunk but the first (the file's start) begins just after an LF, so it
    // holds whole lines only; the file's last bytes after its last LF are an unfinished line
    // and are left out.
    size_t capacity = 64 * 1024;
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
            if (lineEnd > lineBegin && data[lineEnd - 1] == '\r')
                --lineEnd;
            // CR LF between lines: before every line but the newest.
            if (!first)
                history.append("\r\n", 2);
            first = false;
            history.append(data + lineBegin, lineEnd - lineBegin);
        }
        end = begin + from;
    }
    return true;
}

} // namespace telvora
