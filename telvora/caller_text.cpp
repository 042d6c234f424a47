/*
 * Builds the refusal from what and the code page's name alone, so no byte of text gets into it.
 */
#include "telvora/caller_text.h"
#include "win/text.h"

namespace telvora {

std::wstring callerTextProblem(const wchar_t* what, std::string_view text) {
    if (win::isValidText(CP_ACP, text))
        return {};
    return std::wstring(what) + L" holds bytes that are not " + win::codePageName(CP_ACP) +
           L" text (the calling program's code page); nothing was sent";
}

} // namespace telvora
