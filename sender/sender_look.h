// What both sender windows share: their font, and the texts that name the build.
#pragma once

#include "ui/fonts.h"

namespace sender {

// "MS Sans Serif" with a character height of 11 pixels at 96 pixels per inch (8.25 points).
inline constexpr ui::FontDesc kSenderFont{.face = L"MS Sans Serif", .points = 8.25};

// The toolchain that built the program, as the title and hint name it.
#define SENDER_TOOLCHAIN_TAG L"mingw-w64"
#define SENDER_NAME L"Telvora 1.4 -Linking Explicitly"

inline constexpr const wchar_t* kApplicationTitle = SENDER_NAME L" " SENDER_TOOLCHAIN_TAG;
// The main window's caption, by which the tests find the window of a running program too.
inline constexpr const wchar_t* kMainCaption =
    SENDER_NAME L" example by the smsdesk developers, https://smsdesk.example.org";
inline constexpr const wchar_t* kMainHint = SENDER_NAME L" " SENDER_TOOLCHAIN_TAG L" example";

} // namespace sender
