// The store keeps one file per account, "history-<account>.txt", in the order the messages
// came (oldest first), each line ending in CR LF and already in the form the history shows.
// Appending is then one write, and a fetch only reverses the order of the lines.
//
// Two programs may use the store at once: every write holds an exclusive lock on the file and
// every read a shared one (LockFileEx), so lines never interleave or overwrite each other.
// Texts are kept as the bytes that reached the library (the system's ANSI code page).
#include "telvora/history_store.h"

#include <shlobj.h>
#include <cstdio>
#include <cstring>
#include <vector>

namespace telvora {
namespace {

// Holds a lock on a whole file (every byte it has or will have) while it lives.
class FileLock {
  public:
    FileLock(HANDLE file, bool exclusive) : file_(file) {
        OVERLAPPED at{};
        locked_ =
            LockFileEx(file_, exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, MAXDWORD, MAXDWORD, &at);
    }
    ~FileLock() {
        if (locked_) {
            OVERLAPPED at{};
            UnlockFileEx(file_, 0, MAXDWORD, MAXDWORD, &at);
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    explicit operator bool() const { return locked_ != FALSE; }

  private:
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

bool readAll(HANDLE file, std::string& bytes) {
    LARGE_INTEGER size{};
    // A history far beyond this is not something a text area can show anyway.
    if (!GetFileSizeEx(file, &size) || size.QuadPart > 256 * 1024 * 1024)
        return false;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        if (!ReadFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got,
                      nullptr))
            return false;
        if (got == 0)
            break;
        done += got;
    }
    bytes.resize(done);
    return true;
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
    FileLock lock(file.get(), true);
    if (!lock)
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
    std::string bytes;
    {
        FileLock lock(file.get(), false);
        if (!lock || !readAll(file.get(), bytes))
            return false;
    }

    // Find where each complete line starts (memchr is fast on long histories), then copy the
    // lines in reverse order. A last line without its CR LF is unfinished and left out.
    std::vector<size_t> starts;
    starts.reserve(bytes.size() / 48 + 1);
    const char* data = bytes.data();
    size_t at = 0;
    while (at < bytes.size()) {
        const void* lf = std::memchr(data + at, '\n', bytes.size() - at);
        if (!lf)
            break;
        size_t next = static_cast<const char*>(lf) - data + 1;
        starts.push_back(at);
        at = next;
    }
    starts.push_back(at); // the end of the last complete line, plus its CR LF

    // Room for every line with a CR LF of its own, even one that ends in a bare LF.
    history.resize(at + starts.size());
    char* out = history.data();
    for (size_t i = starts.size() - 1; i > 0; --i) {
        size_t begin = starts[i - 1];
        size_t length = starts[i] - begin;
        // Each line ends in CR LF: the newest line is copied without it, and every older one
        // gets a CR LF before it instead.
        size_t text = length >= 2 && data[begin + length - 2] == '\r' ? length - 2 : length - 1;
        if (i != starts.size() - 1) {
            *out++ = '\r';
            *out++ = '\n';
        }
        std::memcpy(out, data + begin, text);
        out += text;
    }
    history.resize(out - history.data());
    return true;
}

} // namespace telvora
