/*
 * Converts the text to UTF-16 once and splits that, so each part is later cut from it and encoded
 * on its own.
 */
#include "telvora/sms_text.h"

#include "api/sms_parts.h"
#include "win/text.h"

#include <windows.h>

namespace telvora {

SmsText smsText(const std::string& ansi) {
    SmsText text;
    text.utf16 = win::utf16FromAnsi(ansi);
    text.split = api::smsParts(text.utf16);
    return text;
}

std::string SmsText::utf8() const {
    return win::utf8FromUtf16(utf16);
}

std::string SmsText::partUtf8(size_t part) const {
    // begin and end index utf16, not UTF-8 bytes, so the cut comes before the encoding; at()
    // throws unless part is below partCount().
    const api::SmsPart& p = split.parts.at(part);
    return win::utf8FromUtf16(std::wstring_view(utf16).substr(p.begin, p.end - p.begin));
}

std::wstring SmsText::tooLong() const {
    if (partCount() <= api::maxSmsParts)
        return {};
    return L"the text takes " + std::to_wstring(partCount()) + L" SMS; one message may take " +
           std::to_wstring(api::maxSmsParts) + L" at most";
}

} // namespace telvora
