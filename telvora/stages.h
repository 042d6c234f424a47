// The stages of a transaction as the caller sees them: the status (1 to 3) and the share of
// the progress bar that each stage moves through.
#pragma once

#include "gateway/telvora.h"
#include "telvora/progress.h"

#include <functional>

namespace telvora {

class Stages {
  public:
    // report makes a stage the transaction's status.
    Stages(ProgressBar& bar, std::function<void(Status)> report)
        : bar_(bar), report_(std::move(report)) {}

    // Enters a stage (Connecting, LoggingIn or Working): reports it, moves the bar to the
    // stage's start and returns the stage's share of the bar.
    StageProgress enter(Status stage);

  private:
    ProgressBar& bar_;
    std::function<void(Status)> report_;
};

} // namespace telvora
