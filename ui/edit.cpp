#include "ui/edit.h"

namespace ui {

TEdit::TEdit(TForm& form, const Desc& d)
    : TControl(form, {.className = L"EDIT",
                      .style = DWORD(WS_TABSTOP | ES_AUTOHSCROLL | (d.password ? ES_PASSWORD : 0)),
                      .exStyle = WS_EX_CLIENTEDGE,
                      .bounds = d.bounds,
                      .text = d.text,
                      .hint = d.hint}) {
    if (d.password)
        SendMessageW(hwnd_, EM_SETPASSWORDCHAR, L'*', 0);
}

wchar_t TEdit::passwordChar() const {
    return static_cast<wchar_t>(SendMessageW(hwnd_, EM_GETPASSWORDCHAR, 0, 0));
}

TMemo::TMemo(TForm& form, const Desc& d)
    : TControl(form, {.className = L"EDIT",
                      // No ES_AUTOHSCROLL: long lines wrap. ES_WANTRETURN: Enter starts a line.
                      .style = DWORD(WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL |
                                     (d.verticalScrollBar ? WS_VSCROLL : 0)),
                      .exStyle = WS_EX_CLIENTEDGE,
                      .bounds = d.bounds,
                      .text = d.text,
                      .hint = d.hint,
                      .subclass = true}) {
    // The edit's own default limit is far below what a history may hold.
    SendMessageW(hwnd_, EM_SETLIMITTEXT, d.maxLength ? d.maxLength : 0x7FFFFFFE, 0);
}

unsigned TMemo::maxLength() const {
    return static_cast<unsigned>(SendMessageW(hwnd_, EM_GETLIMITTEXT, 0, 0));
}

LRESULT TMemo::onMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = TControl::onMessage(msg, wParam, lParam);
    // A multi-line edit wants every key, Tab too; Tab should move the focus on instead.
    if (msg == WM_GETDLGCODE && lParam) {
        auto* key = reinterpret_cast<MSG*>(lParam);
        if ((key->message == WM_KEYDOWN || key->message == WM_CHAR) && key->wParam == VK_TAB)
            result &= ~(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
    }
    return result;
}

} // namespace ui
