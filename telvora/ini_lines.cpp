/*
 * Turns the bytes into one 8-bit string and then cuts it into lines without copying. textOf picks
 * the decoding by the first two bytes, and both branches meet in the same stripping of marks and
 * check for NUL. nextLine and trimmed return views, so the string from textOf must outlive them.
 */
#include "telvora/ini_lines.h"
#include "telvora/utf8_text.h"

namespace telvora {
namespace {

constexpr std::string_view utf8Bom = "\xEF\xBB\xBF";

// UTF-16 (after its byte order mark) as UTF-8; false when it is not UTF-16 text (an odd
// number of bytes, a lone surrogate).
bool utf8FromUtf16Bytes(std::string_view bytes, bool bigEndian, std::string& utf8) {
    if (bytes.size() % 2 != 0)
        return false;
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        // Unsigned, because a negative char would spread its sign bits over the other byte: 41 00
        // gives 0x0041 little endian, 0x4100 big endian.
        auto first = static_cast<unsigned char>(bytes[2 * i]);
        auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        units[i] = static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
    }
    return utf8::fromUtf16(units, utf8);
}

} // namespace

std::string textOf(std::string_view bytes, std::wstring& problem) {
    std::string text;
    bool littleEndian = bytes.starts_with("\xFF\xFE");
    if (littleEndian || bytes.starts_with("\xFE\xFF")) {
        if (!utf8FromUtf16Bytes(bytes.substr(2), !littleEndian, text)) {
            problem = L"TELVORA.ini is not UTF-16 text, though it starts as such: save it as UTF-8";
            return {};
        }
    } else {
        text = bytes;
    }
    // A second mark in UTF-16 input is EF BB BF by now, so it goes here too.
    size_t marks = 0;
    while (std::string_view(text).substr(marks).starts_with(utf8Bom))
        marks += utf8Bom.size();
    text.erase(0, marks);
    // UTF-16 without a byte order mark, or no text at all: every line would be wrong.
    if (text.find('\0') != std::string::npos) {
        problem = L"TELVORA.ini is not a text that can be read (it holds NUL bytes): save it as "
                  L"UTF-8, or as UTF-16 with a byte order mark";
        return {};
    }
    return text;
}

std::string_view nextLine(std::string_view& text) {
    size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    // For "a\r\nb" end is 1 and next is 3. An empty text yields an empty line, as a blank line
    // does, so a loop must end on text being empty.
    size_t next = end == std::string_view::npos          ? text.size()
                  : text.substr(end).starts_with("\r\n") ? end + 2
                                                         : end + 1;
    text.remove_prefix(next);
    return line;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace telvora
