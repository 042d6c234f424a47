// Work that goes side by side over a few lanes, a thread each: the numbers of a send, each of
// them sent to over one lane's connection. Lane k begins with item k, so that every lane opens
// its connection at once; then each takes the next item left. A lane whose thread cannot start
// leaves its first item to the others. Once the work is stopped no lane takes another item.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace telvora {

class LaneQueue {
  public:
    // items to hand out, over lanes (at most as many as items).
    LaneQueue(size_t items, size_t mostLanes);

    size_t lanes() const { return lanes_; }
    // A lane's first item; nothing when the work has stopped.
    std::optional<size_t> first(size_t lane);
    // The next item for a lane, or nothing when every item is taken or the work has stopped.
    std::optional<size_t> next();
    // A lane that could not start: its first item goes to the others.
    void laneDidNotStart(size_t lane);
    bool stopped();
    void stop();

  private:
    std::mutex lock_;
    const size_t items_;
    const size_t lanes_;
    size_t next_;
    std::vector<size_t> orphans_;
    bool stopped_ = false;
};

// Runs lane(k) for every lane of queue: lane 0 on this thread, the others on threads of their
// own, all joined before it returns. lane must not throw.
void runLanes(LaneQueue& queue, const std::function<void(size_t lane)>& lane);

} // namespace telvora
