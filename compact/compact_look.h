// What both windows of smsdesk-compact share: their font and the credit texts.
#pragma once

#include "ui/fonts.h"

namespace compact {

// "MS Sans Serif", 8.25 points.
inline constexpr ui::FontDesc kCompactFont{.face = L"MS Sans Serif", .points = 8.25};

#define COMPACT_CREDIT L"by the smsdesk developers, https://smsdesk.example.org"

inline constexpr const wchar_t* kApplicationTitle = L"smsdesk-compact";
// The main window's caption, by which the tests find the window of a running program too.
inline constexpr const wchar_t* kMainCaption = L"TELVORA v1.4  [" COMPACT_CREDIT L"]";
inline constexpr const wchar_t* kCreditHint = L"Telvora SMS example " COMPACT_CREDIT;

} // namespace compact
