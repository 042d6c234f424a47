// The about dialog names the library, its version and the gateway in use, and says what is
// wrong when something is. It is modal the usual way: its owner (the caller's active window,
// or rather that window's top-level window) is disabled while it shows, the caller's messages
// keep flowing through our loop (the caller's poll timers tick on), and the owner is enabled
// again before the dialog hides, so that the system hands activation back to it, however it
// ends (a WM_QUIT too, which is then handed on to the caller's loop).
//
// Its layout is in pixels at 96 pixels per inch, scaled to the DPI of the monitor it is on,
// and laid out again when it is moved to a monitor of another DPI; the template's own dialog
// units and the dialog manager's scaling are not used. The paragraphs that have nothing to say
// are removed, and the dialog is as high as what it shows.
#include "telvora/about/about.h"
#include "telvora/about/about_ids.h"
#include "telvora/gateways/gateway.h"
#include "telvora/gateways/smpp_gateway.h"
#include "telvora/library_state.h"
#include "win/centring.h"
#include "win/dpi.h"
#include "win/procedure.h"
#include "win/unique_handle.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace telvora {
namespace {

constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;
constexpr int kWidth = 320;

// A control and its box at 96 pixels per inch.
struct Child {
    HWND hwnd;
    RECT designed; // left, top, width, height
};

// What the dialog shows, and its state while it shows.
struct AboutDialog {
    std::wstring gateway, binding, problem, failure, behind;
    HWND owner = nullptr;
    bool ownerDisabled = false; // by us: enable it again on the way out
    bool laidOut = false;       // false: it could not be laid out (out of memory) and is not shown
    int clientHeight = 0;       // at 96 pixels per inch
    int dpi = win::kDesignDpi;
    win::Font font; // for dpi
    std::vector<Child> children;
};

SIZE frameSize(const AboutDialog& about, int dpi) {
    return win::frameSize(win::scale(kWidth, dpi), win::scale(about.clientHeight, dpi), kStyle,
                          kExStyle, dpi);
}

// The system's message font at dpi.
HFONT messageFont(int dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    using ForDpi = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);
    static const auto forDpi =
        win::systemProcedure<ForDpi>(L"user32.dll", "SystemParametersInfoForDpi");
    if (forDpi && forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
        return CreateFontIndirectW(&metrics.lfMessageFont);
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return nullptr;
    // Given at the system's DPI.
    metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, dpi, win::systemDpi());
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

// Every control placed and given the font for the dialog's DPI.
void layOut(AboutDialog& about) {
    // The controls' old font goes once they have the new one.
    win::Font old = std::move(about.font);
    about.font.reset(messageFont(about.dpi));
    for (const Child& child : about.children) {
        const RECT& d = child.designed;
        int left = win::scale(d.left, about.dpi);
        int top = win::scale(d.top, about.dpi);
        int right = win::scale(d.left + d.right, about.dpi);
        int bottom = win::scale(d.top + d.bottom, about.dpi);
        SetWindowPos(child.hwnd, nullptr, left, top, right - left, bottom - top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(child.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(about.font.get()), TRUE);
    }
}

// A control of the template with its text and its box at 96 pixels per inch; a paragraph
// with nothing to say is removed instead.
void place(AboutDialog& about, HWND dialog, int id, const std::wstring& text, RECT designed) {
    HWND control = GetDlgItem(dialog, id);
    if (!control)
        return;
    if (text.empty()) {
        DestroyWindow(control);
        return;
    }
    SetWindowTextW(control, text.c_str());
    about.children.push_back({control, designed});
}

void setUp(AboutDialog& about, HWND dialog) {
    // The layout below is ours, at every DPI: the dialog manager is not to rescale it.
    using DialogDpiBehavior =
        BOOL(WINAPI*)(HWND, DIALOG_DPI_CHANGE_BEHAVIORS, DIALOG_DPI_CHANGE_BEHAVIORS);
    static const auto dpiBehavior =
        win::systemProcedure<DialogDpiBehavior>(L"user32.dll", "SetDialogDpiChangeBehavior");
    if (dpiBehavior)
        dpiBehavior(dialog, DDC_DISABLE_ALL, DDC_DISABLE_ALL);

    // A configuration problem, what made the last transaction fail and a history that is
    // behind get a wrapped paragraph each, under the gateway.
    const std::wstring failure =
        about.failure.empty() ? L"" : L"Last transaction failed: " + about.failure;
    // A send to several numbers names them: its paragraph grows by a line for about every 40
    // characters beyond three lines.
    const int problemHeight = about.problem.empty() ? 0 : 48;
    const int failureHeight =
        failure.empty() ? 0 : std::max(48, 16 * static_cast<int>(failure.size() / 40 + 1));
    const int behindHeight = about.behind.empty() ? 0 : 64;
    const int bindingHeight =
        about.binding.empty() ? 0 : 16 * static_cast<int>(about.binding.size() / 40 + 1);
    about.clientHeight = 130 + bindingHeight + problemHeight + failureHeight + behindHeight;

    place(about, dialog, IDC_ABOUT_LIBRARY, L"TELVORA.dll, SMS gateway library", {16, 14, 288, 18});
    place(about, dialog, IDC_ABOUT_VERSION, L"Version " TELVORA_VERSION, {16, 34, 288, 18});
    place(about, dialog, IDC_ABOUT_GATEWAY, L"Gateway in use: " + about.gateway, {16, 54, 288, 18});
    const int below = 74 + bindingHeight;
    place(about, dialog, IDC_ABOUT_BINDING, about.binding, {16, 74, 288, bindingHeight});
    place(about, dialog, IDC_ABOUT_PROBLEM, about.problem, {16, below, 288, problemHeight});
    place(about, dialog, IDC_ABOUT_FAILURE, failure,
          {16, below + problemHeight, 288, failureHeight});
    place(about, dialog, IDC_ABOUT_BEHIND, about.behind,
          {16, below + problemHeight + failureHeight, 288, behindHeight});
    place(about, dialog, IDOK, L"OK", {kWidth - 91, about.clientHeight - 37, 75, 23});

    about.dpi = win::dpiOf(dialog);
    layOut(about);
    SIZE frame = frameSize(about, about.dpi);
    // Centred on the owner and kept on its monitor; without one, on the monitor the user is
    // working on, the one the mouse is on.
    POINT at = about.owner ? win::centredOnOwner(frame, about.owner)
                           : win::centredOnMonitorOfCursor(frame);
    SetWindowPos(dialog, nullptr, at.x, at.y, frame.cx, frame.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Enables the owner first, then hides: the loop in showAbout ends when the dialog is hidden.
void close(AboutDialog& about, HWND dialog) {
    if (about.ownerDisabled) {
        EnableWindow(about.owner, TRUE);
        about.ownerDisabled = false;
    }
    ShowWindow(dialog, SW_HIDE);
}

// A result for the dialog manager to return from the window procedure.
INT_PTR answer(HWND dialog, LRESULT result) {
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
    return TRUE;
}

INT_PTR CALLBACK aboutProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        auto* about = reinterpret_cast<AboutDialog*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        // No exception leaves a window procedure: the caller's code cannot catch ours.
        try {
            setUp(*about, dialog);
            about->laidOut = true;
        } catch (...) {
        }
        return TRUE; // the focus to the OK button, the first control that takes it
    }
    auto* about = reinterpret_cast<AboutDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (!about)
        return FALSE;
    switch (msg) {
    case WM_COMMAND:
        // The OK button, Enter, Escape and the close box.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            close(*about, dialog);
            return TRUE;
        }
        break;
    case WM_GETDPISCALEDSIZE: // asked before WM_DPICHANGED: the exact size at the new DPI
        *reinterpret_cast<SIZE*>(lParam) = frameSize(*about, static_cast<int>(wParam));
        return answer(dialog, TRUE);
    case WM_DPICHANGED: {
        // Moved to a monitor of another DPI: laid out for it, in the size the system suggests.
        about->dpi = HIWORD(wParam);
        layOut(*about);
        const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(dialog, nullptr, suggested.left, suggested.top,
                     suggested.right - suggested.left, suggested.bottom - suggested.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return answer(dialog, 0);
    }
    }
    return FALSE;
}

std::wstring twoDigits(WORD value) {
    return (value < 10 ? L"0" : L"") + std::to_wstring(value);
}

// "2027-01-03 14:05"
std::wstring shownTime(const SYSTEMTIME& at) {
    return std::to_wstring(at.wYear) + L"-" + twoDigits(at.wMonth) + L"-" + twoDigits(at.wDay) +
           L" " + twoDigits(at.wHour) + L":" + twoDigits(at.wMinute);
}

// "1 receipt", "2 receipts".
std::wstring counted(size_t count, const wchar_t* one, const wchar_t* many) {
    return std::to_wstring(count) + L" " + (count == 1 ? one : many);
}

// Whether the library is bound to an SMPP gateway, to which and since when, and what it has
// recorded of the receipts and replies.
std::wstring bindingText(const BindingStatus& status, bool smppInUse) {
    std::wstring text;
    if (status.bound)
        text = L"Bound to " + status.to + L" since " + shownTime(status.since) + L".";
    else if (smppInUse)
        text = L"Not bound to the gateway now.";
    const DeliveriesRecorded& recorded = status.recorded;
    if (recorded.receipts || recorded.replies || !recorded.lastProblem.empty())
        text += (text.empty() ? L"" : L" ") + counted(recorded.receipts, L"receipt", L"receipts") +
                L" and " + counted(recorded.replies, L"reply", L"replies") + L" recorded" +
                (recorded.lastProblem.empty() ? L"" : L", last problem: " + recorded.lastProblem) +
                L".";
    return text;
}

} // namespace

void showAbout(HINSTANCE resources, LibraryState& library) {
    AboutDialog about;
    GatewayChoice choice = chooseGateway(library.folder(), library.backlog());
    about.gateway = choice.gateway ? choice.gateway->name() : L"none";
    about.binding = bindingText(library.smppBinding().status(),
                                dynamic_cast<const SmppGateway*>(choice.gateway.get()) != nullptr);
    about.problem = choice.problem;
    about.failure = library.lastFailure();
    about.behind = library.backlog().explanation();
    if (HWND active = GetActiveWindow())
        about.owner = GetAncestor(active, GA_ROOT);

    HWND dialog = CreateDialogParamW(resources, MAKEINTRESOURCEW(IDD_TELVORA_ABOUT), about.owner,
                                     aboutProc, reinterpret_cast<LPARAM>(&about));
    if (!dialog)
        return;
    if (!about.laidOut) {
        DestroyWindow(dialog);
        return;
    }
    if (about.owner && IsWindowEnabled(about.owner)) {
        EnableWindow(about.owner, FALSE);
        about.ownerDisabled = true;
    }
    ShowWindow(dialog, SW_SHOW);
    SetFocus(GetDlgItem(dialog, IDOK));

    bool quit = false;
    WPARAM quitCode = 0;
    MSG msg;
    while (IsWindowVisible(dialog)) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // The caller's loop must see the quit too: hand it back once we are gone.
            quit = true;
            quitCode = msg.wParam;
            break;
        }
        if (got == -1)
            break;
        if (!IsDialogMessageW(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    close(about, dialog);
    DestroyWindow(dialog);
    if (quit)
        PostQuitMessage(static_cast<int>(quitCode));
}

} // namespace telvora
