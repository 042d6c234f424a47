/*
 * Ties a native child window to its control object and keeps it in step with the form. The
 * constructor creates the window and then registers it with adoptControl(), after which the form
 * can reflect notifications to it and have fitToDpi() called when the DPI changes. designed_ stays
 * in the form's units, so repeated DPI changes scale from the description and rounding does not
 * add up. If the form's window goes first, the form clears hwnd_ and the destructor has nothing
 * left to undo.
 */
#include "ui/control.h"

#include "ui/application.h"
#include "ui/form.h"
#include "ui/window_error.h"

#include <commctrl.h>

namespace ui {

Bounds scale(const Bounds& box, int dpi, int unitsPerInch) {
    int left = win::scale(box.left, dpi, unitsPerInch);
    int top = win::scale(box.top, dpi, unitsPerInch);
    // With 96 units per inch at 120 DPI, left 1 and width 3 give edges 1 and 5, so a width of 4; a
    // neighbour starting at 4 also lands on 5.
    int right = win::scale(box.left + box.width, dpi, unitsPerInch);
    int bottom = win::scale(box.top + box.height, dpi, unitsPerInch);
    return {left, top, right - left, bottom - top};
}

// The one place where child controls are made: style, font, hint and subclass. Position, size
// and font are those of the form's DPI.
TControl::TControl(TForm& parent, const Native& n)
    : parent_(parent), designed_(n.bounds), bold_(n.bold) {
    // A string_view need not end in a null, which CreateWindowExW() relies on.
    std::wstring text(n.text);
    Bounds b = parent.toPixels(designed_);
    hwnd_ = CreateWindowExW(n.exStyle, n.className, text.c_str(), WS_CHILD | WS_VISIBLE | n.style,
                            b.left, b.top, b.width, b.height, parent.handle(),
                            reinterpret_cast<HMENU>(parent.nextControlId()),
                            GetModuleHandleW(nullptr), nullptr);
    if (!hwnd_)
        throwLastError(L"A control of the window class " + std::wstring(n.className) +
                       L" cannot be created");
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(parent.font(bold_)), FALSE);
    // Installed after creation, so onMessage() does not see WM_CREATE or the first WM_SETFONT.
    if (n.subclass)
        SetWindowSubclass(hwnd_, subclassProc, 0, reinterpret_cast<DWORD_PTR>(this));
    parent.adoptControl(*this, n.hint);
}

TControl::~TControl() {
    if (hwnd_ && IsWindow(hwnd_)) {
        // Unhooked first, so that the messages DestroyWindow() sends do not reach an object whose
        // derived part is already gone.
        RemoveWindowSubclass(hwnd_, subclassProc, 0);
        parent_.forgetControl(*this);
        DestroyWindow(hwnd_);
    }
}

std::wstring TControl::text() const {
    // The reported length can exceed the real one, so the string is cut to the count actually
    // copied.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd_)), L'\0');
    int n = GetWindowTextW(hwnd_, text.data(), static_cast<int>(text.size() + 1));
    text.resize(static_cast<size_t>(n));
    return text;
}

void TControl::setText(std::wstring_view text) {
    SetWindowTextW(hwnd_, std::wstring(text).c_str());
}

bool TControl::enabled() const {
    return IsWindowEnabled(hwnd_);
}

void TControl::setEnabled(bool enabled) {
    EnableWindow(hwnd_, enabled);
}

Bounds TControl::bounds() const {
    RECT r;
    GetWindowRect(hwnd_, &r);
    MapWindowPoints(HWND_DESKTOP, parent_.handle(), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void TControl::fitToDpi() {
    Bounds b = parent_.toPixels(designed_);
    SetWindowPos(hwnd_, nullptr, b.left, b.top, b.width, b.height, SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(parent_.font(bold_)), TRUE);
}

LRESULT TControl::onMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefSubclassProc(hwnd_, msg, wParam, lParam);
}

LRESULT CALLBACK TControl::subclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR self) {
    if (msg == WM_NCDESTROY) {
        // The subclass goes before the window does.
        RemoveWindowSubclass(hwnd, subclassProc, 0);
        return DefSubclassProc(hwnd, msg, wParam, lParam);
    }
    try {
        return reinterpret_cast<TControl*>(self)->onMessage(msg, wParam, lParam);
    } catch (...) {
        TApplication::instance().handleException(std::current_exception());
        return 0;
    }
}

} // namespace ui
