// A push button, optionally bold; never the default or cancel button of its form.
#pragma once

#include "ui/control.h"

#include <functional>

namespace ui {

class TButton : public TControl {
  public:
    struct Desc {
        Bounds bounds;
        std::wstring_view caption;
        bool bold = false; // the form's font, in bold
        const wchar_t* hint = nullptr;
    };
    TButton(TForm& form, const Desc& desc);

    std::function<void()> OnClick;

  protected:
    void onCommand(WORD notification) override;
};

} // namespace ui
