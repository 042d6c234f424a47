// A periodic timer of a form, enabled and disabled at will; ticks are event-loop messages.
#pragma once

#include "ui/control.h"

#include <functional>

namespace ui {

class TTimer : public TComponent {
  public:
    struct Desc {
        unsigned interval = 1000; // milliseconds
        bool enabled = true;
    };
    TTimer(TForm& form, const Desc& desc);
    ~TTimer() override;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    unsigned interval() const { return interval_; }

    std::function<void()> OnTimer;

  private:
    friend class TForm;
    void tick();
    TForm& form_;
    UINT_PTR id_;
    unsigned interval_;
    bool enabled_ = false;
};

} // namespace ui
