// Wiping of secrets (PIN, proxy password, a PDU that holds the PIN) once they are no longer
// needed. Pure C++: the code that builds natively too wipes with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace telvora {

// Overwrites bytes through a volatile pointer: a compiler may leave out plain stores to
// memory that is about to be freed.
inline void wipeBytes(void* bytes, std::size_t size) {
    volatile unsigned char* at = static_cast<volatile unsigned char*>(bytes);
    for (std::size_t i = 0; i < size; ++i)
        at[i] = 0;
}

// Overwrites the text's bytes before it goes, so that a PIN or password does not linger in
// freed memory (where a crash dump or a later allocation could show it).
template <typename Char, typename Traits, typename Allocator>
void wipe(std::basic_string<Char, Traits, Allocator>& secret) {
    wipeBytes(secret.data(), secret.size() * sizeof(Char));
    secret.clear();
}

inline void wipe(std::vector<std::uint8_t>& secret) {
    wipeBytes(secret.data(), secret.size());
    secret.clear();
}

} // namespace telvora
