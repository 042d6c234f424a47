// Text fields: the single-line edit (optionally masked) and the multi-line memo.
#pragma once

#include "ui/control.h"

namespace ui {

class TEdit : public TControl {
  public:
    struct Desc {
        Bounds bounds;
        std::wstring_view text;
        bool password = false; // every character shown as "*"
        const wchar_t* hint = nullptr;
    };
    TEdit(TForm& form, const Desc& desc);
    wchar_t passwordChar() const;
};

class TMemo : public TControl {
  public:
    struct Desc {
        Bounds bounds;
        std::wstring_view text;
        unsigned maxLength = 0; // typing and pasting stop here; 0: no limit of our own
        bool verticalScrollBar = false;
        const wchar_t* hint = nullptr;
    };
    TMemo(TForm& form, const Desc& desc);
    unsigned maxLength() const;

  protected:
    LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

} // namespace ui
