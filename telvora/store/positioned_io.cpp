#include "telvora/store/positioned_io.h"

namespace telvora {
namespace {

// Moves the file pointer. (Under Wine, I/O at a position given with an OVERLAPPED costs several
// times a seek and a plain call, which the appends would feel.)
bool seek(HANDLE file, uint64_t position) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(position);
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
}

} // namespace

bool readAt(HANDLE file, uint64_t position, char* buffer, size_t size) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD got = 0;
    return ReadFile(file, buffer, static_cast<DWORD>(size), &got, &at) && got == size;
}

bool byteBefore(HANDLE file, uint64_t position, char& byte) {
    DWORD got = 0;
    return seek(file, position - 1) && ReadFile(file, &byte, 1, &got, nullptr) && got == 1;
}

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

} // namespace telvora
