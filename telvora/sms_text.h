// A message text on its way to an SMS gateway: from the caller's ANSI code page to UTF-8, and
// whether it fits the GSM 7-bit alphabet or needs UCS-2 to arrive unchanged.
#pragma once

#include <string>

namespace telvora {

struct SmsText {
    std::string utf8;
    bool needsUcs2 = false; // a character outside the GSM 7-bit alphabet and its extension
};

SmsText smsText(const std::string& ansi);

} // namespace telvora
