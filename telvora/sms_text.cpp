/*
 * Converts the caller's ANSI text to UTF-16 once, splits it into SMS there, and cuts each part out
 * of that text by the split's offsets before turning it into UTF-8.
 */
#include "telvora/sms_text.h"

#include "api/sms_parts.h"
#include "win/text.h"

#include <windows.h>

#include <atomic>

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
    return win::utf8FromUtf16(partUtf16(part));
}

std::wstring_view SmsText::partUtf16(size_t part) const {
    const api::SmsPart& p = split.parts.at(part);
    return std::wstring_view(utf16).substr(p.begin, p.end - p.begin);
}

unsigned concatenationReference() {
    static std::atomic<unsigned> next{GetTickCount()};
    // The atomic gives concurrent calls different counts; the mask keeps 8 bits, so 255 is
    // followed by 0.
    return next++ & 0xFF;
}

std::wstring SmsText::tooLong() const {
    if (partCount() <= api::maxSmsParts)
        return {};
    return L"the text takes " + std::to_wstring(partCount()) + L" SMS; one message may take " +
           std::to_wstring(api::maxSmsParts) + L" at most";
}

} // namespace telvora
