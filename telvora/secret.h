// Wiping of secrets (PIN, proxy password) once they are no longer needed.
#pragma once

#include <windows.h>
#include <string>

namespace telvora {

// Overwrites the text's bytes before it goes, so that a PIN or password does not linger in
// freed memory (where a crash dump or a later allocation could show it).
template <typename Char, typename Traits, typename Allocator>
void wipe(std::basic_string<Char, Traits, Allocator>& secret) {
    if (!secret.empty())
        SecureZeroMemory(secret.data(), secret.size() * sizeof(Char));
    secret.clear();
}

} // namespace telvora
