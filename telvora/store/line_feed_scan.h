// The search for the next LF, for the history reader's walk over the lines of a piece of file.
#pragma once

#include <cstdint>
#include <cstring>

namespace telvora {

// The first LF from p on, or end. Eight bytes at a time (a byte of w ^ "\n\n..." is zero where
// w has an LF), and not std::memchr (or std::string_view::find, which calls it): Wine's memchr
// is several times slower on the reader's pieces of usual lines (docs/benchmarks.md, "The
// history reader's line feeds").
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
