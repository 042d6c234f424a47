// The history reader splits each piece of the file it reads (16 KiB, 32 KiB after a line too
// long for one piece; the fetch cap is 32 KiB) into lines by looking for every LF in it, one
// search per line, as the reader does. Three ways of searching, timed side by side, alternating,
// in one run: the reader's own scanner (eight bytes at a time, telvora/store/line_feed_scan.h),
// std::memchr and std::string_view::find. Pieces of:
//   - usual lines (65 to 105 bytes: a message of one SMS);
//   - long lines (750 to 1250 bytes: a message of several SMS);
//   - no LF at all (one line longer than the piece: the reader looks through all of it).
// For scale, a whole fetch at the cap (a history of usual lines somewhat longer than it).
// The reader keeps its own scanner only while it is clearly quicker than both.
//
// Run: scripts/with-wine.sh scripts/wine.sh
// build/<dir>/bench/line_feed_scan/line_feed_scan_bench.exe
#include "bench/bench_clock.h"
#include "bench/median.h"
#include "telvora/store/history_store.h"
#include "telvora/store/line_feed_scan.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

const char* withMemchr(const char* p, const char* end) {
    const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
    return lf ? static_cast<const char*>(lf) : end;
}

const char* withFind(const char* p, const char* end) {
    std::string_view rest(p, static_cast<size_t>(end - p));
    size_t lf = rest.find('\n');
    return lf == std::string_view::npos ? end : p + lf;
}

using Scanner = const char* (*)(const char*, const char*);

// The reader's walk over a piece: every LF in it, one search each; how many lines it found.
size_t linesIn(Scanner next, const std::string& piece) {
    const char* data = piece.data();
    const char* end = data + piece.size();
    size_t lines = 0;
    for (const char* p = data; p < end;) {
        const char* lf = next(p, end);
        if (lf == end)
            break;
        ++lines;
        p = lf + 1;
    }
    return lines;
}

// A piece of size bytes of history lines of about lineLength bytes (0: no LF at all).
std::string pieceOf(size_t size, size_t lineLength) {
    std::string piece;
    for (int i = 0; piece.size() < size; ++i) {
        if (lineLength == 0) {
            piece += 'x';
            continue;
        }
        std::string line = "2024-05-01 12:00:00, to +40700900002, message ";
        line += std::to_string(i);
        line += ' ';
        size_t spread = lineLength / 2;
        size_t target = lineLength - spread / 2 + static_cast<size_t>(i * 37) % (spread + 1);
        if (line.size() < target)
            line.append(target - line.size(), 'x');
        piece += line;
        piece += "\r\n";
    }
    piece.resize(size);
    return piece;
}

} // namespace

int main() {
    struct Case {
        const char* name;
        size_t size, lineLength;
    };
    const Case cases[] = {
        {"16 KiB of usual lines", 16 * 1024, 85},  {"32 KiB of usual lines", 32 * 1024, 85},
        {"16 KiB of long lines", 16 * 1024, 1000}, {"32 KiB of long lines", 32 * 1024, 1000},
        {"16 KiB without an LF", 16 * 1024, 0},    {"32 KiB without an LF", 32 * 1024, 0},
    };
    const Scanner scanners[] = {telvora::nextLineFeed, withMemchr, withFind};
    const int rounds = 15, perRound = 500;
    volatile size_t sink = 0;
    bool ok = true;
    std::printf("microseconds per piece (median of %d rounds of %d)\n", rounds, perRound);
    std::printf("%-24s %9s %9s %9s\n", "", "by hand", "memchr", "find");
    for (const Case& c : cases) {
        const std::string piece = pieceOf(c.size, c.lineLength);
        std::vector<double> times[3];
        for (int r = 0; r < rounds; ++r) {
            for (int s = 0; s < 3; ++s) {
                double t0 = now();
                for (int i = 0; i < perRound; ++i)
                    sink = sink + linesIn(scanners[s], piece);
                times[s].push_back((now() - t0) / perRound);
            }
        }
        size_t lines = linesIn(telvora::nextLineFeed, piece);
        ok = ok && linesIn(withMemchr, piece) == lines && linesIn(withFind, piece) == lines;
        std::printf("%-24s %9.2f %9.2f %9.2f   (%zu lines)\n", c.name, median(times[0]) * 1e6,
                    median(times[1]) * 1e6, median(times[2]) * 1e6, lines);
    }
    if (!ok) {
        std::printf("the scanners disagree\n");
        return 1;
    }

    // A whole fetch at the cap: the file's reading, the scan and the copy into the history.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::filesystem::path folder =
        std::filesystem::path(temp) /
        ("line-feed-scan-bench-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    telvora::HistoryStore store(folder.wstring());
    {
        std::ofstream file(std::filesystem::path(store.fileOf("0170")), std::ios::binary);
        file << pieceOf(telvora::HistoryStore::fetchCap + 16 * 1024, 85);
    }
    std::vector<double> fetches;
    std::string history;
    for (int r = 0; r < rounds; ++r) {
        double t0 = now();
        for (int i = 0; i < perRound; ++i)
            ok = store.read("0170", history) && ok;
        fetches.push_back((now() - t0) / perRound);
    }
    std::filesystem::remove_all(folder);
    if (!ok) {
        std::printf("a fetch failed\n");
        return 1;
    }
    std::printf("a whole fetch at the cap: %.2f us (%zu bytes)\n", median(fetches) * 1e6,
                history.size());
    return 0;
}
