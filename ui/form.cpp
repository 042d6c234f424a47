#include "ui/form.h"

#include "ui/application.h"
#include "ui/timer.h"
#include "ui/window_error.h"
#include "win/centring.h"

#include <commctrl.h>

namespace ui {
namespace {
const wchar_t* const kFormClass = L"smsdeskForm";
std::unordered_map<HWND, TForm*> forms; // every live form, by its window
constexpr UINT_PTR kHintsTimer = 1;     // control and timer ids start at 100
} // namespace

void TForm::registerClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kFormClass;
    wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    // Registered once a process; a second registration finds it there.
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throwLastError(L"The window class of the forms cannot be registered");
}

TForm* TForm::fromHandle(HWND hwnd) {
    auto found = forms.find(hwnd);
    return found == forms.end() ? nullptr : found->second;
}

TForm::TForm(const FormDesc& d, TForm* owner)
    : unitsPerInch_(d.unitsPerInch), clientWidth_(d.clientWidth), clientHeight_(d.clientHeight),
      font_(d.font), hint_(d.hint), caption_(d.caption), position_(d.position),
      centerOnOwner_(d.centerOnOwner) {
    // A single fixed border: a caption and system menu, but no sizing frame.
    style_ = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    if (d.minimizeBox)
        style_ |= WS_MINIMIZEBOX;
    if (d.maximizeBox)
        style_ |= WS_MAXIMIZEBOX;
    owner_ = owner ? owner->handle() : nullptr;
    createWindow();
}

void TForm::createWindow() {
    // The window opens where its owner is, or on the primary monitor; its own DPI is known
    // once it exists.
    dpi_ = owner_ ? win::dpiOf(owner_) : win::systemDpi();
    SIZE frame = frameSizeAt(dpi_);
    int x = position_ ? position_->x : CW_USEDEFAULT;
    int y = position_ ? position_->y : CW_USEDEFAULT;
    if (centerOnOwner_) {
        // On the owner's monitor (the primary one without an owner), as dialogs are.
        POINT at = win::centredOnOwner(frame, owner_);
        x = at.x;
        y = at.y;
    }
    if (!CreateWindowExW(WS_EX_CONTROLPARENT, kFormClass, caption_.c_str(), style_, x, y, frame.cx,
                         frame.cy, owner_, nullptr, GetModuleHandleW(nullptr), this))
        throwLastError(L"The window \"" + caption_ + L"\" cannot be created");
    if (int actual = win::dpiOf(hwnd_); actual != dpi_) {
        // It opened on a monitor of another DPI: sized for that one (no control exists yet).
        dpi_ = actual;
        frame = frameSizeAt(dpi_);
        SetWindowPos(hwnd_, nullptr, 0, 0, frame.cx, frame.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

SIZE TForm::frameSizeAt(int dpi) const {
    return win::frameSize(win::scale(clientWidth_, dpi, unitsPerInch_),
                          win::scale(clientHeight_, dpi, unitsPerInch_), style_,
                          WS_EX_CONTROLPARENT, dpi);
}

Bounds TForm::toPixels(const Bounds& designed) const {
    return scale(designed, dpi_, unitsPerInch_);
}

HFONT TForm::font(bool bold) const {
    FontDesc f = font_;
    f.bold = f.bold || bold;
    return ui::font(f, dpi_);
}

// Moved to a monitor of another DPI: the system's suggested window (the size that
// WM_GETDPISCALEDSIZE gave it), then every control placed and refonted for the new DPI.
void TForm::onDpiChanged(int dpi, const RECT& suggested) {
    dpi_ = dpi;
    for (auto& [handle, control] : controls_)
        control->fitToDpi();
    SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

TForm::~TForm() {
    if (hwnd_)
        DestroyWindow(hwnd_);
}

void TForm::adoptControl(TControl& control, const wchar_t* hint) {
    controls_[control.handle()] = &control;
    std::wstring_view text = hint ? std::wstring_view(hint) : std::wstring_view(hint_);
    if (text.empty())
        return;
    pendingHints_.emplace_back(control.handle(), text);
    if (tooltip_)
        addPendingHints();
    else if (pendingHints_.size() == 1)
        SetTimer(hwnd_, kHintsTimer, USER_TIMER_MINIMUM, nullptr);
}

// Hints are not needed before the mouse has rested on a control, and making the tooltip
// window costs more than all the controls together, so it waits until the form is idle:
// a WM_TIMER comes only when nothing else is queued.
void TForm::addPendingHints() {
    if (!tooltip_)
        tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                   WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    for (auto& [control, text] : pendingHints_) {
        TTTOOLINFOW tool{};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = hwnd_;
        tool.uId = reinterpret_cast<UINT_PTR>(control);
        tool.lpszText = text.data(); // the tooltip keeps its own copy
        SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    pendingHints_.clear();
}

void TForm::forgetControl(TControl& control) {
    controls_.erase(control.handle());
}

void TForm::show() {
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    if (!lastFocus_)
        focusFirstControl();
}

void TForm::hide() {
    // The owner comes back before this window goes, so that activation returns to it.
    if (modal_ && owner_)
        EnableWindow(owner_, TRUE);
    if (hwnd_)
        ShowWindow(hwnd_, SW_HIDE);
}

bool TForm::visible() const {
    return hwnd_ && IsWindowVisible(hwnd_);
}

void TForm::showModal() {
    modal_ = true;
    if (owner_)
        EnableWindow(owner_, FALSE);
    show();
    HWND self = hwnd_;
    TApplication::instance().pumpUntil([&] { return !IsWindow(self) || !IsWindowVisible(self); });
    if (owner_) {
        EnableWindow(owner_, TRUE);
        SetActiveWindow(owner_);
    }
    modal_ = false;
}

void TForm::close() {
    if (hwnd_)
        PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

void TForm::onCloseRequest() {
    if (closeAction == CloseAction::Hide)
        hide();
    else
        unload(UnloadMode::CloseButton);
}

bool TForm::unload(UnloadMode mode) {
    if (!hwnd_)
        return true;
    bool cancel = false;
    if (OnQueryUnload)
        OnQueryUnload(cancel, mode);
    if (cancel)
        return false;
    if (!hwnd_) // the handler unloaded it already
        return true;
    if (modal_ && owner_)
        EnableWindow(owner_, TRUE);
    DestroyWindow(hwnd_);
    return true;
}

void TForm::focusFirstControl() {
    if (HWND first = GetNextDlgTabItem(hwnd_, nullptr, FALSE))
        SetFocus(first);
}

LRESULT TForm::onMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

LRESULT TForm::handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND: {
        auto found = controls_.find(reinterpret_cast<HWND>(lParam));
        if (lParam && found != controls_.end())
            found->second->onCommand(HIWORD(wParam));
        return 0;
    }
    case WM_CTLCOLORSTATIC: {
        auto found = controls_.find(reinterpret_cast<HWND>(lParam));
        if (found != controls_.end())
            if (HBRUSH brush = found->second->onColor(reinterpret_cast<HDC>(wParam)))
                return reinterpret_cast<LRESULT>(brush);
        break;
    }
    case WM_TIMER: {
        if (wParam == kHintsTimer) {
            KillTimer(hwnd_, kHintsTimer);
            addPendingHints();
            return 0;
        }
        auto found = timers_.find(wParam);
        if (found != timers_.end())
            found->second->tick();
        return 0;
    }
    case WM_ACTIVATE:
        // Keep the focused control across deactivation, as dialogs do.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(hwnd_, focus))
                lastFocus_ = focus;
        } else if (lastFocus_ && IsWindow(lastFocus_)) {
            SetFocus(lastFocus_);
        } else {
            focusFirstControl();
        }
        return 0;
    case WM_CLOSE:
        onCloseRequest();
        return 0;
    case WM_GETDPISCALEDSIZE: // asked before WM_DPICHANGED: the exact size at the new DPI
        *reinterpret_cast<SIZE*>(lParam) = frameSizeAt(static_cast<int>(wParam));
        return TRUE;
    case WM_DPICHANGED:
        onDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    }
    return onMessage(msg, wParam, lParam);
}

LRESULT CALLBACK TForm::windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<TForm*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        forms[hwnd] = self;
    }
    TForm* self = fromHandle(hwnd);
    if (!self)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        forms.erase(hwnd);
        for (auto& [handle, control] : self->controls_)
            control->hwnd_ = nullptr;
        self->controls_.clear();
        self->hwnd_ = nullptr;
        self->tooltip_ = nullptr;
        // The program ends when its last form is gone.
        if (forms.empty())
            TApplication::instance().lastFormClosed();
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    try {
        return self->handle(msg, wParam, lParam);
    } catch (...) {
        TApplication::instance().handleException(std::current_exception());
        return 0;
    }
}

} // namespace ui
