// The common controls' progress bar, range 0 to 100. The programs never move it themselves:
// whoever is handed its native handle does.
#pragma once

#include "ui/control.h"

namespace ui {

class TProgressBar : public TControl {
  public:
    struct Desc {
        Bounds bounds;
        bool tabStop = false;
        const wchar_t* hint = nullptr;
    };
    TProgressBar(TForm& form, const Desc& desc);
    int position() const;
};

} // namespace ui
