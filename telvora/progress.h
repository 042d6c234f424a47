// The caller's progress bar, moved from the library's worker thread.
#pragma once

#include <windows.h>

namespace telvora {

class ProgressBar {
  public:
    explicit ProgressBar(HWND bar) : bar_(bar) {}
    // Moves the bar to a position from 0 to 100.
    void moveTo(int position);

  private:
    HWND bar_;
    int shown_ = -1;
};

// A stage's share of the bar: the gateway reports how far it is into the stage (0 to 100)
// and the bar moves within the stage's range.
class StageProgress {
  public:
    StageProgress(ProgressBar& bar, int from, int to) : bar_(bar), from_(from), to_(to) {}
    void at(int percent) const;

  private:
    ProgressBar& bar_;
    int from_;
    int to_;
};

} // namespace telvora
