#include "telvora/sms_text.h"

#include "win/text.h"

#include <windows.h>

#include <string_view>

namespace telvora {
namespace {

// GSM 03.38: the default alphabet, and the extension table that phones reach with an escape.
constexpr std::wstring_view gsmDefault =
    L"@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?"
    L"¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà";
constexpr std::wstring_view gsmExtension = L"\f^{}\\[~]|€";

bool inGsmAlphabet(wchar_t c) {
    return gsmDefault.find(c) != std::wstring_view::npos ||
           gsmExtension.find(c) != std::wstring_view::npos;
}

} // namespace

SmsText smsText(const std::string& ansi) {
    std::wstring wide = win::utf16FromAnsi(ansi);
    SmsText text;
    for (wchar_t c : wide)
        if (!inGsmAlphabet(c))
            text.needsUcs2 = true;
    text.utf8 = win::utf8FromUtf16(wide);
    return text;
}

} // namespace telvora
