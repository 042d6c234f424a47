// libFuzzer: any bytes as TELVORA.ini, through textOf and then nextLine and trimmed
// (telvora/ini_lines.h). Beyond "no crash", it checks what the reader of the settings relies
// on:
// - a text, or a problem and no text, never both;
// - UTF-8 (a byte order mark or not) is taken as it is, less its marks, unless it holds a NUL;
// - UTF-16 with its mark is taken exactly when it has whole units, no lone surrogate and no
//   NUL, and the text is then valid UTF-8 that is those units again;
// - the lines, with their ends, are the text again; no line holds a line end, and trimmed takes
//   off only blanks and tabs.
#include "telvora/ini_lines.h"
#include "telvora/utf8_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "ini_fuzz: %s\n", what);
        std::abort();
    }
}

constexpr std::string_view bom = "\xEF\xBB\xBF";

std::string_view withoutMarks(std::string_view text) {
    while (text.starts_with(bom))
        text.remove_prefix(bom.size());
    return text;
}

// The UTF-16 units of bytes in the byte order given; false when they are not UTF-16 (an odd
// length, a surrogate without its other half).
bool unitsOf(std::string_view bytes, bool bigEndian, std::u16string& units) {
    if (bytes.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        units += static_cast<char16_t>(bigEndian ? a << 8 | b : b << 8 | a);
    }
    for (size_t i = 0; i < units.size(); ++i) {
        bool high = units[i] >= 0xD800 && units[i] < 0xDC00;
        bool low = units[i] >= 0xDC00 && units[i] < 0xE000;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
            ++i;
        else if (high || low)
            return false;
    }
    return true;
}

// UTF-8 (valid) as UTF-16 units.
std::u16string utf16Of(std::string_view utf8) {
    std::u16string units;
    for (size_t i = 0; i < utf8.size();) {
        size_t length = telvora::utf8::sequenceAt(utf8, i);
        auto byte = [&](size_t k) { return static_cast<char32_t>(utf8[i + k] & 0x3F); };
        auto lead = static_cast<unsigned char>(utf8[i]);
        char32_t c = length == 1   ? lead
                     : length == 2 ? (lead & 0x1F) << 6 | byte(1)
                     : length == 3 ? (lead & 0x0F) << 12 | byte(1) << 6 | byte(2)
                                   : (lead & 0x07) << 18 | byte(1) << 12 | byte(2) << 6 | byte(3);
        if (c >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
        i += length;
    }
    return units;
}

void checkUtf16(std::string_view bytes, const std::string& text, bool taken) {
    std::u16string units;
    bool isUtf16 = unitsOf(bytes.substr(2), bytes[0] == '\xFE', units);
    require(taken == (isUtf16 && units.find(u'\0') == std::u16string::npos),
            "UTF-16 taken or refused against its units");
    if (!taken)
        return;
    require(telvora::utf8::isValid(text), "UTF-16 made invalid UTF-8");
    size_t marks = 0;
    while (marks < units.size() && units[marks] == 0xFEFF)
        ++marks;
    require(utf16Of(text) == units.substr(marks), "UTF-16 made a text of other characters");
}

void checkLines(std::string_view text) {
    std::string again;
    for (std::string_view rest = text; !rest.empty();) {
        size_t before = rest.size();
        std::string_view line = telvora::nextLine(rest);
        require(rest.size() < before, "a line that takes nothing");
        require(line.find_first_of("\r\n") == std::string_view::npos, "a line end in a line");
        std::string_view end =
            text.substr(again.size() + line.size(), before - rest.size() - line.size());
        require(end == "\r\n" || end == "\n" || end == "\r" || (end.empty() && rest.empty()),
                "a line ended by something other than CR LF, LF or CR");
        again.append(line).append(end);
        std::string_view kept = telvora::trimmed(line);
        size_t from = static_cast<size_t>(kept.data() - line.data());
        require(kept.empty() ||
                    (from + kept.size() <= line.size() && line.substr(from, kept.size()) == kept),
                "trimmed is not a part of the line");
        std::string_view cut = std::string_view(line).substr(0, kept.empty() ? line.size() : from);
        require(cut.find_first_not_of(" \t") == std::string_view::npos &&
                    (kept.empty() || line.substr(from + kept.size()).find_first_not_of(" \t") ==
                                         std::string_view::npos),
                "trimmed took off more than blanks and tabs");
        require(kept.empty() || (kept.front() != ' ' && kept.front() != '\t' &&
                                 kept.back() != ' ' && kept.back() != '\t'),
                "trimmed left a blank or tab around");
    }
    require(again == text, "the lines and their ends are not the text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::wstring problem;
    std::string text = telvora::textOf(bytes, problem);
    bool taken = problem.empty();
    require(taken || text.empty(), "a text and a problem");
    require(!taken || text.find('\0') == std::string::npos, "a text with a NUL");
    require(!taken || !text.starts_with(bom), "a text that starts with a byte order mark");
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        checkUtf16(bytes, text, taken);
    } else {
        std::string_view unmarked = withoutMarks(bytes);
        require(taken == (unmarked.find('\0') == std::string_view::npos),
                "UTF-8 refused without a NUL, or taken with one");
        require(!taken || text == unmarked, "UTF-8 taken as other bytes");
    }
    checkLines(text);
    checkLines(bytes);
    return 0;
}
