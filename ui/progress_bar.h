// The common controls' progress bar, range 0 to 100. Only the gateway library moves it,
// through its native handle.
#pragma once

#include "ui/control.h"

namespace ui {

class TProgressBar : public Control {
  public:
    struct Desc {
        Bounds bounds;
        bool tabStop = false;
        const wchar_t* hint = nullptr;
    };
    TProgressBar(Form& form, const Desc& desc);
    int position() const;
};

} // namespace ui
