#include "api/sms_parts.h"

namespace api {
namespace {

// GSM 03.38: the default alphabet, and the extension table that phones reach with an escape.
constexpr std::wstring_view gsmDefault =
    L"@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?"
    L"¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà";
constexpr std::wstring_view gsmExtension = L"\f^{}\\[~]|€";
// gsmDefault holds each character at its code, but for the escape (0x1B), which it leaves
// out; the extension's codes, in gsmExtension's order.
constexpr std::size_t gsmEscape = 0x1B;
constexpr unsigned char gsmExtensionCodes[] = {0x0A, 0x14, 0x28, 0x29, 0x2F,
                                               0x3C, 0x3D, 0x3E, 0x40, 0x65};
static_assert(sizeof gsmExtensionCodes == gsmExtension.size());

bool isHighSurrogate(wchar_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(wchar_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Cuts text into parts of at most limit by the cost of each character, never through one. A
// character is the stretch [at, next(at)).
template <typename Next, typename Cost>
std::vector<SmsPart> cut(std::size_t length, std::size_t limit, Next next, Cost cost) {
    std::vector<SmsPart> parts;
    SmsPart part;
    std::size_t used = 0;
    for (std::size_t at = 0; at < length;) {
        std::size_t after = next(at);
        std::size_t c = cost(at, after);
        if (used + c > limit) {
            part.end = at;
            parts.push_back(part);
            part.begin = at;
            used = 0;
        }
        used += c;
        at = after;
    }
    part.end = length;
    parts.push_back(part);
    return parts;
}

} // namespace

std::size_t gsmSeptets(wchar_t c) {
    if (gsmDefault.find(c) != std::wstring_view::npos)
        return 1;
    if (gsmExtension.find(c) != std::wstring_view::npos)
        return 2;
    return 0;
}

std::string gsmCodes(std::wstring_view text) {
    std::string codes;
    for (wchar_t c : text) {
        if (std::size_t at = gsmDefault.find(c); at != std::wstring_view::npos) {
            codes += static_cast<char>(at < gsmEscape ? at : at + 1);
        } else if (std::size_t ext = gsmExtension.find(c); ext != std::wstring_view::npos) {
            codes += static_cast<char>(gsmEscape);
            codes += static_cast<char>(gsmExtensionCodes[ext]);
        }
    }
    return codes;
}

SmsParts smsParts(std::wstring_view text) {
    std::size_t septets = 0;
    bool gsm = true;
    for (wchar_t c : text) {
        std::size_t s = gsmSeptets(c);
        if (s == 0) {
            gsm = false;
            break;
        }
        septets += s;
    }

    SmsParts result;
    if (gsm) {
        result.coding = SmsCoding::Gsm7;
        if (septets <= gsmSingleSeptets)
            result.parts = {{0, text.size()}};
        else
            // One unit is one character, and an extension character's two septets go together.
            result.parts = cut(
                text.size(), gsmPartSeptets, [](std::size_t at) { return at + 1; },
                [&](std::size_t at, std::size_t) { return gsmSeptets(text[at]); });
        return result;
    }
    result.coding = SmsCoding::Ucs2;
    if (text.size() <= ucs2SingleUnits)
        result.parts = {{0, text.size()}};
    else
        // A surrogate pair is one character of two units; an unpaired surrogate stands alone.
        result.parts = cut(
            text.size(), ucs2PartUnits,
            [&](std::size_t at) {
                bool pair = at + 1 < text.size() && isHighSurrogate(text[at]) &&
                            isLowSurrogate(text[at + 1]);
                return at + (pair ? 2 : 1);
            },
            [](std::size_t at, std::size_t after) { return after - at; });
    return result;
}

} // namespace api
