// A message text on its way to an SMS gateway: from the caller's ANSI code page to UTF-16, and
// the SMS it takes (api/sms_parts.h): its coding and the stretch of the text in each part, each
// part in UTF-8 as the gateway takes it.
#pragma once

#include "api/sms_parts.h"

#include <string>

namespace telvora {

struct SmsText {
    std::wstring utf16;
    api::SmsParts split;

    // A character outside the GSM 7-bit alphabet and its extension makes all of it UCS-2.
    bool needsUcs2() const { return split.coding == api::SmsCoding::Ucs2; }
    size_t partCount() const { return split.parts.size(); }
    std::string utf8() const;
    std::string partUtf8(size_t part) const;
    std::wstring_view partUtf16(size_t part) const;
    // Why the text cannot go as one message (more parts than a message may take); empty when
    // it can.
    std::wstring tooLong() const;
};

SmsText smsText(const std::string& ansi);

// The reference of a long message's concatenation header (8 bits), by which a phone joins its
// parts: each message its own, so that a phone does not join the parts of two of them.
unsigned concatenationReference();

} // namespace telvora
