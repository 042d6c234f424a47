#include "telvora/sms_text.h"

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

std::wstring wideFrom(UINT codePage, const std::string& text) {
    if (text.empty())
        return {};
    int n =
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            n);
    return wide;
}

std::string narrowTo(UINT codePage, const std::wstring& wide) {
    if (wide.empty())
        return {};
    int n = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string text(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n,
                            nullptr, nullptr);
    return text;
}

} // namespace

SmsText smsText(const std::string& ansi) {
    std::wstring wide = wideFrom(CP_ACP, ansi);
    SmsText text;
    for (wchar_t c : wide)
        if (!inGsmAlphabet(c))
            text.needsUcs2 = true;
    text.utf8 = narrowTo(CP_UTF8, wide);
    return text;
}

std::string utf8FromAnsi(const std::string& ansi) {
    return narrowTo(CP_UTF8, wideFrom(CP_ACP, ansi));
}

std::string ansiFromUtf8(const std::string& utf8) {
    return narrowTo(CP_ACP, wideFrom(CP_UTF8, utf8));
}

} // namespace telvora
