// The search for the next LF, for the history reader's walk over the lines of a piece of file.
#pragma once

#include <cstdint>
#include <cstring>

namespace telvora {

// The first LF from p on, or end. Eight bytes at a time (a byte of w ^ "\n\n..." is zero where
// w has an LF), and not std::memchr (or std::string_view::find, which calls it): on the reader's
// pieces of usual lines, x86_64 under Wine, this took 2.8 us per 16 KiB and 6.4 per 32 KiB,
// memchr 28 and 44, find 27 and 47 (bench/line_feed_scan); a whole fetch at the cap, 0.9 ms.
// On i686 (32-bit Wine under qemu): 21 us per 16 KiB, memchr 62, find 56.
inline const char* nextLineFeed(const char* p, const char* end) {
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

} // namespace telvora
