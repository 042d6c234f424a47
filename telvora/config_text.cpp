/*
 * Reads a file with a single call into a buffer of fixed size, so memory use is bounded however
 * long the file is.
 */
#include "telvora/config_text.h"
#include "win/unique_handle.h"

namespace telvora {

bool readFile(const std::wstring& path, std::string& bytes, DWORD& error) {
    win::Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        error = GetLastError();
        return false;
    }
    bytes.assign(largestConfigurationFile + 1, '\0');
    DWORD read = 0;
    BOOL ok = ReadFile(file.get(), bytes.data(), largestConfigurationFile + 1, &read, nullptr);
    error = ok ? 0 : GetLastError();
    // Cut to what was read: an empty file gives true and no bytes.
    bytes.resize(ok ? read : 0);
    return ok;
}

} // namespace telvora
