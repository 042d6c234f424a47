#include "telvora/sms_text.h"

#include "api/sms_parts.h"
#include "win/text.h"

#include <windows.h>

namespace telvora {

SmsText smsText(const std::string& ansi) {
    std::wstring wide = win::utf16FromAnsi(ansi);
    SmsText text;
    for (wchar_t c : wide)
        if (api::gsmSeptets(c) == 0)
            text.needsUcs2 = true;
    text.utf8 = win::utf8FromUtf16(wide);
    return text;
}

} // namespace telvora
