// libFuzzer: any bytes as a gateway's answer, through answerLine
// (telvora/gateways/gateway_answer.h), which the history and the about display quote. Beyond
// "no crash", it checks what it promises:
// - at most 200 bytes, valid UTF-8, no control character, whatever the answer;
// - only the first line counts;
// - a first line of valid UTF-8 is kept as it is, up to its control characters (blanks then)
//   and a cut where a character starts, within the last character before byte 200;
// - any other first line is read as Windows-1252, every byte of it a character.
#include "telvora/gateways/gateway_answer.h"
#include "telvora/utf8_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "gateway_answer_fuzz: %s\n", what);
        std::abort();
    }
}

constexpr size_t longest = 200;

// The UTF-8 line with its control characters as blanks.
std::string blanked(std::string line) {
    std::replace_if(
        line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < ' '; }, ' ');
    return line;
}

size_t characters(std::string_view utf8) {
    size_t count = 0;
    for (size_t at = 0; at < utf8.size(); at += telvora::utf8::sequenceAt(utf8, at))
        ++count;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    std::string line = telvora::answerLine(body);
    require(line.size() <= longest, "a line over 200 bytes");
    require(telvora::utf8::isValid(line), "a line of invalid UTF-8");
    require(std::none_of(line.begin(), line.end(),
                         [](char c) { return static_cast<unsigned char>(c) < ' '; }),
            "a control character in the line");

    std::string_view first = body.substr(0, body.find_first_of("\r\n"));
    require(telvora::answerLine(first) == line, "more than the first line counted");
    std::string whole = blanked(
        telvora::utf8::isValid(first) ? std::string(first) : telvora::utf8::fromWindows1252(first));
    require(std::string_view(whole).starts_with(line), "the line is not the answer's start");
    if (whole.size() <= longest)
        require(line == whole, "a short answer cut");
    else
        require(line.size() > longest - 4 && telvora::utf8::sequenceAt(whole, line.size()) > 0,
                "a long answer cut elsewhere than before the character at byte 200");
    if (!telvora::utf8::isValid(first) && whole.size() <= longest)
        require(characters(line) == first.size(), "a byte of Windows-1252 lost or split");
    return 0;
}
