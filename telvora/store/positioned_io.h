// Reads and writes at a position in a file, all of the bytes or a failure.
#pragma once

#include <windows.h>
#include <cstddef>
#include <cstdint>
#include <string>

namespace telvora {

// Reads size bytes at a position, into a buffer of the caller's.
bool readAt(HANDLE file, uint64_t position, char* buffer, size_t size);

// The byte before a position.
bool byteBefore(HANDLE file, uint64_t position, char& byte);

// Writes all of the bytes at a position; a write that falls short (a full disk) is a failure,
// and error gets why.
bool writeAt(HANDLE file, uint64_t position, const std::string& bytes, DWORD& error);

// Cuts the file back to size bytes.
bool cutBack(HANDLE file, uint64_t size);

} // namespace telvora
