#include "ui/timer.h"

#include "ui/form.h"

namespace ui {

TTimer::TTimer(TForm& form, const Desc& desc)
    : form_(form), id_(form.nextControlId()), interval_(desc.interval) {
    form_.timers_[id_] = this;
    setEnabled(desc.enabled);
}

TTimer::~TTimer() {
    setEnabled(false);
    form_.timers_.erase(id_);
}

void TTimer::setEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (!form_.handle())
        return;
    if (enabled)
        SetTimer(form_.handle(), id_, interval_, nullptr);
    else
        KillTimer(form_.handle(), id_);
}

void TTimer::tick() {
    // A WM_TIMER already queued when the timer was stopped is not a tick.
    if (enabled_ && OnTimer)
        OnTimer();
}

} // namespace ui
