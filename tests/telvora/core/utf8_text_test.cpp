// The library's own UTF-8 (telvora/utf8_text.h) beside the system's conversions that it stands
// in for: the same answer for every byte of Windows-1252, every UTF-8 sequence of one or two
// bytes and every longer one's lead and second byte, and every UTF-16 unit alone and around a
// surrogate. What reads TELVORA.ini and a gateway's answer then does as it did with the
// system's.
#include "telvora/utf8_text.h"
#include "win/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string hex(std::u16string_view units) {
    std::string shown;
    for (char16_t unit : units) {
        char digits[6];
        std::snprintf(digits, sizeof digits, "%04X ", static_cast<unsigned>(unit));
        shown += digits;
    }
    return shown;
}

std::string hex(std::string_view bytes) {
    std::string shown;
    for (char c : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X ", static_cast<unsigned char>(c));
        shown += digits;
    }
    return shown;
}

// The texts that the two take differently, the first few of them.
class Differences {
  public:
    void add(std::string what) {
        if (++count_ <= 8)
            shown_ += what + "\n";
    }
    size_t count() const { return count_; }
    const std::string& shown() const { return shown_; }

  private:
    size_t count_ = 0;
    std::string shown_;
};

TEST(Utf8Text, Windows1252IsTheSystemsCodePage1252) {
    Differences differences;
    for (int value = 0; value < 256; ++value) {
        std::string byte(1, static_cast<char>(value));
        if (telvora::utf8::fromWindows1252(byte) !=
            win::utf8FromUtf16(win::utf16FromCodePage(1252, byte)))
            differences.add(hex(byte));
    }
    EXPECT_EQ(differences.count(), 0u) << differences.shown();
}

// Every text of one or two bytes, and of three and four bytes every lead and second byte with
// third and fourth bytes at the edges of the continuation range.
std::vector<std::string> utf8Candidates() {
    std::vector<std::string> texts;
    for (int first = 0; first < 256; ++first) {
        texts.emplace_back(1, static_cast<char>(first));
        for (int second = 0; second < 256; ++second)
            texts.push_back({static_cast<char>(first), static_cast<char>(second)});
    }
    const char edges[] = {'\x00', '\x7F', '\x80', '\x8F', '\x90', '\x9F', '\xA0', '\xBF', '\xC0'};
    for (int lead = 0xE0; lead < 256; ++lead)
        for (int second = 0; second < 256; ++second)
            for (char third : edges) {
                std::string text{static_cast<char>(lead), static_cast<char>(second), third};
                texts.push_back(text);
                if (lead >= 0xF0)
                    for (char fourth : {'\x7F', '\x80', '\xBF', '\xC0'})
                        texts.push_back(text + fourth);
            }
    return texts;
}

TEST(Utf8Text, ValidIsWhatTheSystemConvertsWithoutAnInvalidCharacter) {
    Differences differences;
    size_t valid = 0;
    for (const std::string& text : utf8Candidates()) {
        bool ours = telvora::utf8::isValid(text);
        valid += ours;
        if (ours != win::isValidText(CP_UTF8, text))
            differences.add(hex(text) + (ours ? "taken" : "refused"));
        // Within a longer text, after a valid character.
        std::string within = "a\xC3\xA9" + text + "z";
        if (telvora::utf8::isValid(within) != win::isValidText(CP_UTF8, within))
            differences.add(hex(within) + "within a text");
    }
    EXPECT_EQ(differences.count(), 0u) << differences.shown();
    EXPECT_GT(valid, 0u);
}

// Every unit alone, and each surrogate before and after units of every kind.
std::vector<std::u16string> utf16Candidates() {
    std::vector<std::u16string> texts;
    for (unsigned unit = 0; unit < 0x10000; ++unit)
        texts.emplace_back(1, static_cast<char16_t>(unit));
    const char16_t kinds[] = {0x0041, 0x00E9, 0xD7FF, 0xD800, 0xDBFF,
                              0xDC00, 0xDFFF, 0xE000, 0xFFFF};
    for (unsigned surrogate = 0xD800; surrogate < 0xE000; ++surrogate)
        for (char16_t other : kinds) {
            texts.push_back({static_cast<char16_t>(surrogate), other});
            texts.push_back({other, static_cast<char16_t>(surrogate)});
        }
    return texts;
}

TEST(Utf8Text, FromUtf16IsWhatTheSystemConvertsOrRefuses) {
    Differences differences;
    for (const std::u16string& units : utf16Candidates()) {
        std::wstring wide(units.begin(), units.end());
        std::string system = win::codePageFromUtf16(CP_UTF8, wide, WC_ERR_INVALID_CHARS);
        std::string ours = "unchanged";
        bool converted = telvora::utf8::fromUtf16(units, ours);
        if (converted != !system.empty() || (converted ? ours != system : ours != "unchanged"))
            differences.add("units " + hex(units) + "gave " + hex(ours) + "for " + hex(system));
    }
    EXPECT_EQ(differences.count(), 0u) << differences.shown();
}

} // namespace
