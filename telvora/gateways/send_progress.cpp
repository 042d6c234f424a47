#include "telvora/gateways/send_progress.h"

namespace telvora {

void SendProgress::connected() {
    std::lock_guard hold(lock_);
    if (!loggedIn_) {
        loggedIn_ = true;
        stages_.enter(api::Status::LoggingIn);
    }
}

void SendProgress::answered() {
    std::lock_guard hold(lock_);
    if (!working_)
        working_.emplace(stages_.enter(api::Status::Working));
}

void SendProgress::requestDone() {
    std::lock_guard hold(lock_);
    ++done_;
    if (working_)
        working_->at(static_cast<int>(done_ * 100 / requests_));
}

} // namespace telvora
