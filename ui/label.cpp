#include "ui/label.h"
#include "ui/fonts.h"
#include "win/unique_handle.h"

namespace ui {

TLabel::TLabel(TForm& form, const Desc& d)
    : TControl(form, {.className = L"STATIC",
                      // SS_NOTIFY: a label still takes the mouse, so that its hint shows.
                      .style = DWORD(SS_NOTIFY | SS_NOPREFIX |
                                     (d.wordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP)),
                      .bounds = d.bounds,
                      .text = d.caption,
                      .hint = d.hint}),
      autoSize_(d.autoSize), red_(d.red), wordWrap_(d.wordWrap) {
    fitToScale();
}

// A label that sizes itself fits its text; a single line of fixed size keeps the whole height
// of its text, which rounding at some scales would cut by a pixel.
void TLabel::fitToScale() {
    if (autoSize_)
        fitToText();
    else if (!wordWrap_)
        keepLineInSight();
}

void TLabel::keepLineInSight() {
    int line = lineHeight(reinterpret_cast<HFONT>(SendMessageW(hwnd_, WM_GETFONT, 0, 0)), hwnd_);
    Bounds now = bounds();
    if (now.height < line)
        SetWindowPos(hwnd_, nullptr, 0, 0, now.width, line,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Only what changed is repainted: a caption set to its own text does nothing; a new one
// repaints the label, and the parent only where the old text showed and the new one does not.
void TLabel::setCaption(std::wstring_view caption) {
    if (text() == caption)
        return;
    Bounds before = bounds();
    setText(caption);
    if (autoSize_)
        fitToText();
    InvalidateRect(hwnd_, nullptr, TRUE);
    Bounds after = bounds();
    win::GdiObject<HRGN> uncovered(CreateRectRgn(
        before.left, before.top, before.left + before.width, before.top + before.height));
    win::GdiObject<HRGN> covered(
        CreateRectRgn(after.left, after.top, after.left + after.width, after.top + after.height));
    if (CombineRgn(uncovered.get(), uncovered.get(), covered.get(), RGN_DIFF) != NULLREGION)
        InvalidateRgn(GetParent(hwnd_), uncovered.get(), TRUE);
}

void TLabel::fitToText() {
    std::wstring caption = text();
    RECT r{0, 0, 0, 0};
    {
        win::WindowDC dc(hwnd_);
        win::Selection selected(dc.get(),
                                reinterpret_cast<HFONT>(SendMessageW(hwnd_, WM_GETFONT, 0, 0)));
        DrawTextW(dc.get(), caption.empty() ? L" " : caption.c_str(), -1, &r,
                  DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    }
    if (caption.empty())
        r.right = 0;
    SetWindowPos(hwnd_, nullptr, 0, 0, r.right, r.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TLabel::fitToDpi() {
    TControl::fitToDpi();
    fitToScale();
}

HBRUSH TLabel::onColor(HDC dc) {
    SetTextColor(dc, red_ ? RGB(255, 0, 0) : GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return GetSysColorBrush(COLOR_BTNFACE);
}

} // namespace ui
