#include "ui/text.h"

#include <windows.h>

#include <climits>
#include <cstring>

namespace ui {

std::string toLibraryText(std::wstring_view text) {
    if (text.empty() || text.size() > INT_MAX)
        return {};
    int wide = static_cast<int>(text.size());
    int n = WideCharToMultiByte(CP_ACP, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), wide, out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring fromLibraryText(const char* bytes, size_t maxBytes) {
    size_t length = strnlen(bytes, maxBytes);
    if (length == 0 || length > INT_MAX)
        return {};
    int narrow = static_cast<int>(length);
    int n = MultiByteToWideChar(CP_ACP, 0, bytes, narrow, nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes, narrow, out.data(), n);
    return out;
}

} // namespace ui
