// TELVORA.dll figures:
// - a status poll (TELVORA_GETSendStat), which the programs call every 100 ms or every second,
//   should cost well under a microsecond;
// - fetching a 10,000-message history should take at most twice as long as reading the store's
//   bytes from disk. Both are measured side by side, alternating, in one run. The fetch is the
//   store's own read (what the worker does in the fetching stage; the stage's simulated network
//   time is left out); copying the fetched history out of the library is shown beside it.
//
// Run: scripts/with-wine.sh scripts/wine.sh build/<dir>/bench/telvora/telvora_bench.exe
#include "bench/bench_clock.h"
#include "bench/median.h"
#include "win/procedure.h"
#include "api/telvora.h"
#include "telvora/store/history_store.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The store's file read as plain bytes into a fresh buffer, as any reader of it must: the floor
// for a fetch.
size_t readRaw(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    std::unique_ptr<char[]> bytes(new char[static_cast<size_t>(size.QuadPart)]);
    DWORD got = 0;
    ReadFile(file, bytes.get(), static_cast<DWORD>(size.QuadPart), &got, nullptr);
    CloseHandle(file);
    return got;
}

// The same read into a buffer that is already in use: the floor when nothing new is allocated.
size_t readRawWarm(const std::wstring& path, std::unique_ptr<char[]>& bytes, size_t capacity) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD got = 0;
    ReadFile(file, bytes.get(), static_cast<DWORD>(capacity), &got, nullptr);
    CloseHandle(file);
    return got;
}

void statusPoll(HMODULE library) {
    auto getSendStat = win::procedure<api::TELVORA_GETSendStat_fn>(library, "TELVORA_GETSendStat");
    const int calls = 10'000'000;
    int64_t sink = 0;
    double start = now();
    for (int i = 0; i < calls; ++i)
        sink += getSendStat();
    double perCall = (now() - start) / calls;
    std::printf("TELVORA_GETSendStat: %.1f ns per call (%d calls, sum %lld)  [target: well "
                "under 1000 ns] %s\n",
                perCall * 1e9, calls, static_cast<long long>(sink), perCall < 1e-7 ? "ok" : "SLOW");
}

void historyFetch(HMODULE library, const std::filesystem::path& home) {
    const int messages = 10'000;
    const char* account = "+491701234567";
    telvora::HistoryStore store(home.wstring());
    SYSTEMTIME when;
    GetLocalTime(&when);
    double start = now();
    for (int i = 0; i < messages; ++i) {
        std::string text = "benchmark message number " + std::to_string(i) + ", see you later";
        store.append(account,
                     telvora::historyLine(when, telvora::Direction::Sent, "+491517654321", text));
    }
    std::printf("filled a history of %d messages in %.0f ms\n", messages, (now() - start) * 1e3);

    std::wstring path = store.fileOf(account);
    std::vector<double> raw, fetched, warm;
    const size_t capacity = 4 * 1024 * 1024;
    std::unique_ptr<char[]> warmBuffer(new char[capacity]());
    size_t bytes = 0;
    std::string history;
    for (int round = 0; round < 41; ++round) {
        double t0 = now();
        bytes = readRaw(path);
        double t1 = now();
        history = std::string(); // a fresh history each time, as each fetch transaction makes
        store.read(account, history);
        double t2 = now();
        readRawWarm(path, warmBuffer, capacity);
        double t3 = now();
        raw.push_back(t1 - t0);
        fetched.push_back(t2 - t1);
        warm.push_back(t3 - t2);
    }
    double ratio = median(fetched) / median(raw);
    std::printf("read the store's %zu bytes:        %8.1f us (median of %zu)\n", bytes,
                median(raw) * 1e6, raw.size());
    std::printf("fetch the history (%zu bytes):    %8.1f us (median of %zu)\n", history.size(),
                median(fetched) * 1e6, fetched.size());
    std::printf("fetch / read: %.2f  [target: at most 2] %s\n", ratio, ratio <= 2 ? "ok" : "SLOW");
    // For context: both of the above fill a fresh block of the history's size (a fetch must
    // hand out a new text). Reading into memory already in use is cheaper still; under Wine the
    // gap is large, since a big read into untouched memory is slow there.
    std::printf("for context, the read into a buffer already in use: %.1f us (fetch is %.2f times "
                "that)\n",
                median(warm) * 1e6, median(fetched) / median(warm));

    // The same history through the library: a fetch transaction, then the caller's copy.
    auto send = win::procedure<api::TELVORA_Send_fn>(library, "TELVORA_Send");
    auto setProxy = win::procedure<api::TELVORA_SetProxy_fn>(library, "TELVORA_SetProxy");
    auto getSendStat = win::procedure<api::TELVORA_GETSendStat_fn>(library, "TELVORA_GETSendStat");
    auto getLength =
        win::procedure<api::TELVORA_GETHistoryLength_fn>(library, "TELVORA_GETHistoryLength");
    auto getHistory = win::procedure<api::TELVORA_GETHistory_fn>(library, "TELVORA_GETHistory");
    SetEnvironmentVariableW(L"TELVORA_HOME", home.c_str());
    setProxy("", "", "");
    start = now();
    send(account, "1234", "", "", api::RequestKind::FetchHistory, nullptr);
    while (getSendStat() != 0 && getSendStat() != -1 && now() - start < 30)
        Sleep(1);
    double transaction = now() - start;
    start = now();
    int32_t length = getLength();
    std::string buffer(static_cast<size_t>(length) + 2, '\0');
    getHistory(buffer.data());
    double copy = now() - start;
    std::printf("through TELVORA.dll: status %d after %.0f ms (mostly the stages' simulated "
                "network time); length + copy of %d bytes: %.1f us\n",
                getSendStat(), transaction * 1e3, length, copy * 1e6);
}

} // namespace

int main() {
    HMODULE library = LoadLibraryW(TELVORA_DLL_PATH);
    if (!library) {
        std::printf("cannot load %ls\n", TELVORA_DLL_PATH);
        return 1;
    }
    statusPoll(library);

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::filesystem::path home =
        std::filesystem::path(temp) / ("telvora-bench-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::remove_all(home);
    historyFetch(library, home);
    std::filesystem::remove_all(home);
    return 0;
}
