// The stages of a send whose requests go over several connections at once, and the caller's
// progress bar, moved by one lane at a time (neither is made for threads): logging in from the
// first connection that stands, sending from the first answer, the bar following the requests
// answered.
#pragma once

#include "telvora/stages.h"

#include <cstddef>
#include <mutex>
#include <optional>

namespace telvora {

class SendProgress {
  public:
    // requests: how many the whole send makes.
    SendProgress(Stages& stages, size_t requests) : stages_(stages), requests_(requests) {}

    void connected();
    void answered();
    void requestDone();

  private:
    std::mutex lock_;
    Stages& stages_;
    const size_t requests_;
    bool loggedIn_ = false;
    std::optional<StageProgress> working_;
    size_t done_ = 0;
};

} // namespace telvora
