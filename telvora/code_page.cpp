/*
 * Converts text between code pages through UTF-16: widen and narrow each ask Windows for the
 * length, then convert into a string of that size, and the two UTF-8/ANSI helpers chain them.
 */
#include "telvora/code_page.h"

#include "telvora/secret.h"

namespace telvora {

std::wstring widen(UINT codePage, std::string_view text) {
    // Windows treats a zero length as an error, so empty text returns early.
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

std::string narrow(UINT codePage, std::wstring_view text) {
    if (text.empty())
        return {};
    // With an explicit length, n counts no terminating NUL; 0 means failure and gives an empty
    // result.
    int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string narrowed(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                            narrowed.data(), n, nullptr, nullptr);
    return narrowed;
}

std::string utf8FromAnsi(const std::string& ansi) {
    std::wstring wide = widen(CP_ACP, ansi);
    std::string converted = narrow(CP_UTF8, wide);
    // Only now, since narrow reads from wide.
    wipe(wide);
    return converted;
}

std::string ansiFromUtf8(const std::string& utf8) {
    return narrow(CP_ACP, widen(CP_UTF8, utf8));
}

} // namespace telvora
