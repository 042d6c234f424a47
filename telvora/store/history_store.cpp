// The store keeps one file per account, "history-<account>.txt", in the order the messages
// came (oldest first), each line ending in CR LF and already in the form the history shows.
// Appending is then one write, and a fetch only reverses the order of the lines.
//
// A line is in the history only when it ends in CR LF, and an append is all or nothing: when
// its write fails or falls short (a full disk), the file is cut back to its old length, so no
// part of a line that never went stays behind. Bytes after the last LF that someone else left
// (a file cut short by a crash or a copy) are closed with a bare LF before the new line: the
// new line stands on its own, and the fragment, having no CR LF, never shows.
//
// Two programs may use the store at once. Writers take turns (WriterTurn), waiting a few
// seconds at most, so lines never interleave or overwrite each other. Readers take no lock, so
// they never wait for a writer: a line without its CR LF is taken as still being written (or
// as a fragment) and left out.
// Texts are kept as the gateways hand them over: UTF-8 (see history_text.h).
#include "telvora/store/history_store.h"
#include "telvora/store/writer_turn.h"
#include "win/procedure.h"
#include "win/unique_handle.h"

#include <shlobj.h>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace telvora {
namespace {

std::wstring environment(const wchar_t* name) {
    wchar_t value[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(value, n) : std::wstring();
}

// The user's roaming application-data folder; empty when the system does not say. shell32
// (and ole32, which frees its answer) are loaded here, by the first transaction, and not with
// the library: the programs load the library while they start, and under Wine these two cost
// as much as all the rest of it.
std::wstring roamingAppData() {
    using GetKnownFolder = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
    using FreeTaskMemory = void(WINAPI*)(LPVOID);
    static const auto getKnownFolder =
        win::systemProcedure<GetKnownFolder>(L"shell32.dll", "SHGetKnownFolderPath");
    static const auto freeTaskMemory =
        win::systemProcedure<FreeTaskMemory>(L"ole32.dll", "CoTaskMemFree");
    if (!getKnownFolder || !freeTaskMemory)
        return {};
    std::wstring folder;
    PWSTR known = nullptr;
    if (SUCCEEDED(getKnownFolder(FOLDERID_RoamingAppData, 0, nullptr, &known)))
        folder = known;
    freeTaskMemory(known);
    return folder;
}

// Makes a folder and the folders it is in that are missing; ERROR_SUCCESS, or why not. With
// kernel32 alone: DllMain's last flush may need it, and no library may be loaded under the
// loader lock.
DWORD makeFolders(const std::wstring& path) {
    auto make = [&] {
        if (CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
            return static_cast<DWORD>(ERROR_SUCCESS);
        return GetLastError();
    };
    DWORD made = make();
    if (made != ERROR_PATH_NOT_FOUND)
        return made;
    size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos || cut == 0 || path[cut - 1] == L':' || path[cut - 1] == L'\\')
        return made; // a drive or share that is not there
    DWORD parent = makeFolders(path.substr(0, cut));
    return parent == ERROR_SUCCESS ? make() : parent;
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

// Moves the file pointer. (Under Wine, I/O at a position given with an OVERLAPPED costs several
// times a seek and a plain call, which the appends would feel.)
bool seek(HANDLE file, uint64_t position) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(position);
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
}

// The byte before a position.
bool byteBefore(HANDLE file, uint64_t position, char& byte) {
    DWORD got = 0;
    return seek(file, position - 1) && ReadFile(file, &byte, 1, &got, nullptr) && got == 1;
}

// Writes all of the bytes at a position; a write that falls short (a full disk) is a failure.
bool writeAt(HANDLE file, uint64_t position, const std::string& bytes, DWORD& error) {
    DWORD written = 0;
    if (!seek(file, position) ||
        !WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        error = GetLastError();
        return false;
    }
    if (written != bytes.size()) {
        error = ERROR_DISK_FULL;
        return false;
    }
    return true;
}

bool cutBack(HANDLE file, uint64_t size) {
    return seek(file, size) && SetEndOfFile(file);
}

// One file of an append: its handle, the writer's turn on it, its length before the append,
// and the lines it gets.
struct Target {
    explicit Target(std::wstring p) : path(std::move(p)) {}
    std::wstring path;
    std::string record;
    win::Handle file;
    std::unique_ptr<WriterTurn> turn; // released before the file closes (declared after it)
    uint64_t oldSize = 0;
    bool written = false;
};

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
    std::wstring appData = roamingAppData();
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

bool HistoryStore::append(std::span<const HistoryEntry> entries, DWORD* error, ULONGLONG deadline) {
    DWORD failure = ERROR_SUCCESS;
    // One bound for the turns on all the files.
    const ULONGLONG turnsEnd = std::min(GetTickCount64() + writerWaitMs, deadline);
    bool ok = [&] {
        // One target per file: two lines for the same account (a message to oneself) go in
        // one write.
        std::deque<Target> targets;
        for (const HistoryEntry& entry : entries) {
            std::wstring path = fileOf(entry.account);
            if (path.empty()) {
                failure = ERROR_INVALID_NAME;
                return false;
            }
            auto same = std::find_if(targets.begin(), targets.end(),
                                     [&](const Target& t) { return t.path == path; });
            Target& target = same != targets.end() ? *same : targets.emplace_back(path);
            target.record.append(entry.line).append("\r\n");
        }
        // Turns are taken in one order by every writer, so two of them never wait for each
        // other's second file.
        std::sort(targets.begin(), targets.end(),
                  [](const Target& a, const Target& b) { return a.path < b.path; });

        for (Target& target : targets) {
            auto open = [&] {
                return CreateFileW(target.path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            };
            HANDLE handle = open();
            // The folder is made when a file needs it (not looked for on every append).
            if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND) {
                DWORD made = makeFolders(folder_);
                if (made != ERROR_SUCCESS) {
                    failure = made;
                    return false;
                }
                handle = open();
            }
            if (handle == INVALID_HANDLE_VALUE) {
                failure = GetLastError();
                return false;
            }
            target.file.reset(handle);
            ULONGLONG now = GetTickCount64();
            DWORD waitMs = turnsEnd > now ? static_cast<DWORD>(turnsEnd - now) : 0;
            target.turn = std::make_unique<WriterTurn>(target.file.get(), waitMs);
            if (!*target.turn) {
                failure = target.turn->timedOut() ? ERROR_TIMEOUT : ERROR_LOCK_VIOLATION;
                return false;
            }
            LARGE_INTEGER size{};
            if (!GetFileSizeEx(target.file.get(), &size)) {
                failure = GetLastError();
                return false;
            }
            target.oldSize = static_cast<uint64_t>(size.QuadPart);
        }

        bool failed = false;
        for (Target& target : targets) {
            HANDLE file = target.file.get();
            char last = '\n';
            if (target.oldSize > 0 && !byteBefore(file, target.oldSize, last)) {
                failure = GetLastError();
                failed = true;
                break;
            }
            if (last != '\n')
                target.record.insert(0, 1, '\n'); // closes someone else's fragment
            target.written = true;                // from here on, a failure cuts this file back
            if (!writeAt(file, target.oldSize, target.record, failure)) {
                failed = true;
                break;
            }
        }
        if (!failed)
            return true;
        // Undone in every file that was written to, while every turn is still held.
        for (Target& target : targets)
            if (target.written)
                cutBack(target.file.get(), target.oldSize);
        return false;
    }();
    if (error)
        *error = ok ? ERROR_SUCCESS : failure != ERROR_SUCCESS ? failure : ERROR_WRITE_FAULT;
    return ok;
}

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
