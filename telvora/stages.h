// The stages of a transaction as the caller sees them: the status (1 to 3) and the share of
// the progress bar that each stage moves through; and the transaction's deadline, and why it
// failed, which the about display shows.
#pragma once

#include "api/telvora.h"
#include "telvora/progress.h"

#include <windows.h>

#include <functional>
#include <string>

namespace telvora {

class Stages {
  public:
    // Kept back from the transaction's time for ending it: closing the connection, reporting
    // the result.
    static constexpr ULONGLONG closingMs = 500;

    // report makes a stage the transaction's status.
    // explain keeps why the transaction fails; deadline is the GetTickCount64() by which it
    // has ended, whatever its gateway does.
    Stages(ProgressBar& bar, std::function<void(api::Status)> report,
           std::function<void(const std::wstring&)> explain, ULONGLONG deadline)
        : bar_(bar), report_(std::move(report)), explain_(std::move(explain)), deadline_(deadline) {
    }

    // Enters a stage (Connecting, LoggingIn or Working): reports it, moves the bar to the
    // stage's start and returns the stage's share of the bar.
    StageProgress enter(api::Status stage);

    // Says why the transaction fails, in words for the about display.
    void explain(const std::wstring& why) const {
        if (explain_)
            explain_(why);
    }
    ULONGLONG deadline() const { return deadline_; }
    // By when the gateway's own work (its exchange, the history's write) is over, so that the
    // transaction still ends by its deadline.
    ULONGLONG workDeadline() const { return workDeadline(deadline_); }
    static ULONGLONG workDeadline(ULONGLONG deadline) {
        return deadline > closingMs ? deadline - closingMs : 0;
    }

  private:
    ProgressBar& bar_;
    std::function<void(api::Status)> report_;
    std::function<void(const std::wstring&)> explain_;
    ULONGLONG deadline_;
};

} // namespace telvora
