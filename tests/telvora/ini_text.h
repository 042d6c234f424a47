// TELVORA.ini as Windows editors save it: the shipped example, read at test time, with other
// line ends, byte order marks, or in UTF-16.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace ini_text {

// resources/dist/TELVORA.ini.example as it is in the sources (TELVORA_INI_EXAMPLE: its path).
inline std::string example() {
    std::ifstream in(std::filesystem::path(TELVORA_INI_EXAMPLE), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The text with every line end (CR LF, LF or CR) made end.
inline std::string withLineEnds(std::string_view text, std::string_view end) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            out += end;
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// UTF-8 text as the bytes of a UTF-16 file with its byte order mark, as Notepad saves it
// ("Unicode", or "Unicode big endian").
inline std::string utf16File(std::string_view utf8, bool bigEndian) {
    std::wstring wide(utf8.size(), L'\0');
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                                static_cast<int>(wide.size()));
    wide.resize(static_cast<size_t>(n > 0 ? n : 0));
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (wchar_t c : wide) {
        char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

} // namespace ini_text
