// TELVORA.ini and the CA file it names, read whole from disk (they are small); the bytes are
// taken as text and lines by ini_lines.h, included here for the reader.
#pragma once

#include "telvora/ini_lines.h"

#include <windows.h>

#include <string>

namespace telvora {

// The most a configuration file, or a CA file it names, may hold.
constexpr DWORD largestConfigurationFile = 64 * 1024;

// A file's bytes (up to one byte past largestConfigurationFile, so that a longer file shows
// as too long), or false and the system's error when it cannot be read.
bool readFile(const std::wstring& path, std::string& bytes, DWORD& error);

} // namespace telvora
