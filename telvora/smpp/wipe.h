// Overwrites a secret (the PIN, and a bind's PDU that holds it) before its memory is freed, so
// that it does not linger where a crash dump or a later allocation could show it. Pure C++: the
// session builds natively too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace telvora::smpp {

// Through a volatile pointer: a compiler may leave out stores to memory about to be freed.
inline void wipeBytes(void* bytes, std::size_t size) {
    volatile unsigned char* at = static_cast<volatile unsigned char*>(bytes);
    for (std::size_t i = 0; i < size; ++i)
        at[i] = 0;
}

inline void wipe(std::string& secret) {
    wipeBytes(secret.data(), secret.size());
    secret.clear();
}

inline void wipe(std::vector<std::uint8_t>& secret) {
    wipeBytes(secret.data(), secret.size());
    secret.clear();
}

} // namespace telvora::smpp
