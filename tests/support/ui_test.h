// What the in-process window tests share: pumping messages until a condition holds, acting
// from inside a modal loop, typing, and reading back what the fake library received.
#pragma once

#include "tests/fake/fake_control.h"
#include "ui/application.h"

#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace uitest {

using namespace std::chrono_literals;

// Pumps until done() holds; false when the deadline passed first.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds deadline = 5s) {
    return ui::TApplication::instance().pumpUntil(done, deadline);
}

namespace detail {
struct Pending {
    UINT_PTR timer;
    std::function<bool()> ready;
    std::function<void()> action;
};
inline std::vector<Pending>& pending() {
    static std::vector<Pending> actions;
    return actions;
}
} // namespace detail

// Runs action once, from inside whatever message loop is running (a modal one too), as soon
// as ready() holds. Returns its id for cancelWhenReady.
inline UINT_PTR whenReady(std::function<bool()> ready, std::function<void()> action) {
    static TIMERPROC proc = [](HWND, UINT, UINT_PTR id, DWORD) CALLBACK {
        auto& pending = detail::pending();
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (it->timer != id || !it->ready())
                continue;
            KillTimer(nullptr, id);
            auto action = std::move(it->action);
            pending.erase(it);
            action();
            return;
        }
    };
    UINT_PTR id = SetTimer(nullptr, 0, 10, proc);
    detail::pending().push_back({id, std::move(ready), std::move(action)});
    return id;
}

// Forgets an action that has not run (yet); one that has run is gone already.
inline void cancelWhenReady(UINT_PTR id) {
    auto& pending = detail::pending();
    for (auto it = pending.begin(); it != pending.end(); ++it)
        if (it->timer == id) {
            KillTimer(nullptr, id);
            pending.erase(it);
            return;
        }
}

// Types text into a control as the keyboard would (WM_CHAR per character; "\r" is Enter).
inline void type(HWND control, const std::wstring& text) {
    for (wchar_t c : text)
        SendMessageW(control, WM_CHAR, c, 1);
}

inline void click(HWND button) {
    SendMessageW(button, BM_CLICK, 0, 0);
}

// A call the fake library received, with its texts as the bytes it got.
struct Call {
    std::string name;
    std::vector<std::string> texts;
    int32_t requestKind = 0;
    intptr_t progressBar = 0;
    std::string bufferOnEntry;
};

inline std::vector<Call> calls() {
    std::vector<Call> out;
    for (int i = 0; i < Fake_CallCount(); ++i) {
        const FakeCall* c = Fake_Call(i);
        Call call{c->name,
                  {},
                  c->requestKind,
                  c->progressBar,
                  std::string(c->bufferOnEntry ? c->bufferOnEntry : "", c->bufferOnEntryLength)};
        for (int t = 0; t < c->textCount; ++t)
            call.texts.emplace_back(c->texts[t], c->textLengths[t]);
        out.push_back(std::move(call));
    }
    return out;
}

inline std::vector<std::string> callNames() {
    std::vector<std::string> names;
    for (const Call& c : calls())
        names.push_back(c.name);
    return names;
}

inline int countCalls(const std::string& name) {
    int n = 0;
    for (int i = 0; i < Fake_CallCount(); ++i)
        n += name == Fake_Call(i)->name;
    return n;
}

inline std::wstring windowText(HWND hwnd) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)), L'\0');
    GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size() + 1));
    return text;
}

inline LOGFONTW fontOf(HWND control) {
    LOGFONTW lf{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof lf, &lf);
    return lf;
}

// The colour a label's text is drawn in, as its form tells it when asked.
inline COLORREF textColourOf(HWND label) {
    HDC dc = GetDC(label);
    SendMessageW(GetParent(label), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(label));
    COLORREF colour = GetTextColor(dc);
    ReleaseDC(label, dc);
    return colour;
}

// The controls that Tab visits, from the first, once round.
inline std::vector<HWND> tabOrder(HWND form) {
    std::vector<HWND> order;
    HWND first = GetNextDlgTabItem(form, nullptr, FALSE);
    for (HWND h = first; h && order.size() < 20;) {
        order.push_back(h);
        h = GetNextDlgTabItem(form, h, FALSE);
        if (h == first)
            break;
    }
    return order;
}

// The hint a form's tooltip shows for one of its controls; "" when it has none. Forms set up
// their tooltip once they are idle, so this waits for it.
inline std::wstring hintOf(HWND form, HWND control) {
    HWND tooltip = nullptr;
    waitFor(
        [&] {
            tooltip = FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr);
            while (tooltip && GetWindow(tooltip, GW_OWNER) != form)
                tooltip = FindWindowExW(nullptr, tooltip, TOOLTIPS_CLASSW, nullptr);
            return tooltip != nullptr;
        },
        std::chrono::seconds(2));
    if (!tooltip)
        return L"";
    wchar_t text[256] = L"";
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = form;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = text;
    SendMessageW(tooltip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
    return text;
}

} // namespace uitest
