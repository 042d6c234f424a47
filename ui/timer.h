// A periodic timer of a form, enabled and disabled at will; ticks are event-loop messages.
#pragma once

#include "ui/control.h"

#include <functional>

namespace ui {

class Timer : public Component {
  public:
    struct Desc {
        unsigned interval = 1000; // milliseconds
        bool enabled = true;
    };
    Timer(Form& form, const Desc& desc);
    ~Timer() override;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    unsigned interval() const { return interval_; }

    std::function<void()> OnTimer;

  private:
    friend class Form;
    void tick();
    Form& form_;
    UINT_PTR id_;
    unsigned interval_;
    bool enabled_ = false;
};

} // namespace ui
