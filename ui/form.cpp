#include "ui/form.h"

#include "ui/application.h"
#include "ui/timer.h"

#include <commctrl.h>

#include <algorithm>

namespace ui {
namespace {
const wchar_t* const kFormClass = L"smsdeskForm";
std::unordered_map<HWND, Form*> forms; // every live form, by its window
constexpr UINT_PTR kHintsTimer = 1;    // control and timer ids start at 100
} // namespace

void Form::registerClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kFormClass;
    wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    RegisterClassExW(&wc);
}

Form* Form::fromHandle(HWND hwnd) {
    auto found = forms.find(hwnd);
    return found == forms.end() ? nullptr : found->second;
}

Form::Form(const FormDesc& d, Form* owner) : font_(d.font), hint_(d.hint) {
    // A single fixed border: a caption and system menu, but no sizing frame.
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    if (d.minimizeBox)
        style |= WS_MINIMIZEBOX;
    if (d.maximizeBox)
        style |= WS_MAXIMIZEBOX;
    RECT frame{0, 0, d.clientWidth, d.clientHeight};
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_CONTROLPARENT);
    int x = d.position ? d.position->x : CW_USEDEFAULT;
    int y = d.position ? d.position->y : CW_USEDEFAULT;
    owner_ = owner ? owner->handle() : nullptr;
    if (d.centerOnOwner) {
        RECT around;
        if (!owner_ || !GetWindowRect(owner_, &around))
            SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
        x = (around.left + around.right - (frame.right - frame.left)) / 2;
        y = (around.top + around.bottom - (frame.bottom - frame.top)) / 2;
        // As dialogs do: an owner near the screen's edge does not push the window off it.
        RECT screen;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &screen, 0);
        x = std::max<int>(screen.left, std::min<int>(x, screen.right - (frame.right - frame.left)));
        y = std::max<int>(screen.top, std::min<int>(y, screen.bottom - (frame.bottom - frame.top)));
    }
    std::wstring caption(d.caption);
    CreateWindowExW(WS_EX_CONTROLPARENT, kFormClass, caption.c_str(), style, x, y,
                    frame.right - frame.left, frame.bottom - frame.top, owner_, nullptr,
                    GetModuleHandleW(nullptr), this);
    if (!font_)
        font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

Form::~Form() {
    if (hwnd_)
        DestroyWindow(hwnd_);
}

void Form::adoptControl(Control& control, const wchar_t* hint) {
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
void Form::addPendingHints() {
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

void Form::forgetControl(Control& control) {
    controls_.erase(control.handle());
}

void Form::show() {
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    if (!lastFocus_)
        focusFirstControl();
}

void Form::hide() {
    // The owner comes back before this window goes, so that activation returns to it.
    if (modal_ && owner_)
        EnableWindow(owner_, TRUE);
    ShowWindow(hwnd_, SW_HIDE);
}

bool Form::visible() const {
    return hwnd_ && IsWindowVisible(hwnd_);
}

void Form::showModal() {
    modal_ = true;
    if (owner_)
        EnableWindow(owner_, FALSE);
    show();
    HWND self = hwnd_;
    Application::instance().pumpUntil([&] { return !IsWindow(self) || !IsWindowVisible(self); });
    if (owner_) {
        EnableWindow(owner_, TRUE);
        SetActiveWindow(owner_);
    }
    modal_ = false;
}

void Form::close() {
    PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

void Form::onCloseRequest() {
    if (closeAction == CloseAction::Hide)
        hide();
    else
        unload(UnloadMode::CloseButton);
}

bool Form::unload(UnloadMode mode) {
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

void Form::focusFirstControl() {
    if (HWND first = GetNextDlgTabItem(hwnd_, nullptr, FALSE))
        SetFocus(first);
}

LRESULT Form::onMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

LRESULT Form::handle(UINT msg, WPARAM wParam, LPARAM lParam) {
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
    }
    return onMessage(msg, wParam, lParam);
}

LRESULT CALLBACK Form::windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<Form*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        forms[hwnd] = self;
    }
    Form* self = fromHandle(hwnd);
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
            Application::instance().lastFormClosed();
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    try {
        return self->handle(msg, wParam, lParam);
    } catch (...) {
        Application::instance().handleException(std::current_exception());
        return 0;
    }
}

} // namespace ui
