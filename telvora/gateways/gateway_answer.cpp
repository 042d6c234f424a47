#include "telvora/gateways/gateway_answer.h"
#include "telvora/utf8_text.h"

namespace telvora {
namespace {
constexpr size_t longest = 200;
} // namespace

std::string answerLine(std::string_view body) {
    std::string_view first = body.substr(0, body.find_first_of("\r\n"));
    std::string line = utf8::isValid(first) ? std::string(first) : utf8::fromWindows1252(first);
    if (line.size() > longest) {
        size_t cut = longest;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        line.resize(cut);
    }
    for (char& c : line)
        if (static_cast<unsigned char>(c) < ' ')
            c = ' ';
    return line;
}

} // namespace telvora
