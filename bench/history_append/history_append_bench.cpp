// The history store's append is all or nothing: it checks that the whole line was written and
// cuts the file back when not, closes a fragment left by someone else, waits for the writer's
// turn with a bound, and writes the two ends of a send as one unit. Target: at most 1.2 times
// the cost of the plain append it replaced (kept below as it was: open, lock, look at the last
// two bytes, write at the end), measured side by side, alternating, in one run.
//   - one line into one account's history (what the HTTP gateway writes per message);
//   - a send of the embedded gateway: a line into each of two histories (before: two appends).
// The undo itself only runs when a write fails, which a full disk makes; it is not timed.
//
// Run: scripts/with-wine.sh scripts/wine.sh
// build/<dir>/bench/history_append/history_append_bench.exe
#include "bench/bench_clock.h"
#include "bench/median.h"
#include "telvora/store/history_store.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The plain append, as the store had it.
class PlainAppend {
  public:
    explicit PlainAppend(std::wstring folder) : folder_(std::move(folder)) {}

    bool append(const std::wstring& name, const std::string& line) {
        std::wstring path = folder_ + L"\\" + name;
        int made = SHCreateDirectoryExW(nullptr, folder_.c_str(), nullptr);
        if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS && made != ERROR_FILE_EXISTS)
            return false;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        OVERLAPPED turn{};
        turn.Offset = MAXDWORD - 1;
        turn.OffsetHigh = MAXDWORD >> 1;
        bool ok = false;
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn)) {
            std::string record;
            if (!endsWithLineBreak(file))
                record = "\r\n";
            record.append(line).append("\r\n");
            LARGE_INTEGER end{};
            DWORD written = 0;
            ok = SetFilePointerEx(file, end, nullptr, FILE_END) &&
                 WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written,
                           nullptr) &&
                 written == record.size();
            OVERLAPPED again = turn;
            UnlockFileEx(file, 0, 1, 0, &again);
        }
        CloseHandle(file);
        return ok;
    }

  private:
    static bool endsWithLineBreak(HANDLE file) {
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
               ReadFile(file, last, 2, &got, nullptr) && got == 2 && last[0] == '\r' &&
               last[1] == '\n';
    }
    std::wstring folder_;
};

} // namespace

int main() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::filesystem::path root = std::filesystem::path(temp) /
                                 ("history-append-bench-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::remove_all(root);
    std::wstring plainFolder = (root / "plain").wstring(), storeFolder = (root / "store").wstring();
    PlainAppend plain(plainFolder);
    telvora::HistoryStore store(storeFolder);

    const std::string sent = "2024-05-01 12:34:56, to +40700900002, a message of a usual length, "
                             "some sixty characters";
    const std::string received = "2024-05-01 12:34:56, from +40700900001, a message of a usual "
                                 "length, some sixty characters";
    const int rounds = 15, perRound = 400;
    std::vector<double> plainOne, storeOne, plainTwo, storeTwo;
    bool ok = true;
    for (int r = 0; r < rounds; ++r) {
        double t0 = now();
        for (int i = 0; i < perRound; ++i)
            ok = plain.append(L"history-+40700900001.txt", sent) && ok;
        double t1 = now();
        for (int i = 0; i < perRound; ++i)
            ok = store.append("+40700900001", sent) && ok;
        double t2 = now();
        for (int i = 0; i < perRound; ++i)
            ok = plain.append(L"history-+40700900001.txt", sent) &&
                 plain.append(L"history-+40700900002.txt", received) && ok;
        double t3 = now();
        for (int i = 0; i < perRound; ++i) {
            const telvora::HistoryEntry both[] = {{"+40700900001", sent},
                                                  {"+40700900002", received}};
            ok = store.append(both) && ok;
        }
        double t4 = now();
        plainOne.push_back((t1 - t0) / perRound);
        storeOne.push_back((t2 - t1) / perRound);
        plainTwo.push_back((t3 - t2) / perRound);
        storeTwo.push_back((t4 - t3) / perRound);
    }
    std::filesystem::remove_all(root);
    if (!ok) {
        std::printf("an append failed\n");
        return 1;
    }
    double p1 = median(plainOne), s1 = median(storeOne), p2 = median(plainTwo),
           s2 = median(storeTwo);
    std::printf("one line:  plain %.1f us, all or nothing %.1f us (%.2f x)\n", p1 * 1e6, s1 * 1e6,
                s1 / p1);
    std::printf("a send (two histories): plain %.1f us, as one unit %.1f us (%.2f x)\n", p2 * 1e6,
                s2 * 1e6, s2 / p2);
    std::printf("target: at most 1.2 x\n");
    return 0;
}
