#include "telvora/gateways/lanes.h"

#include <algorithm>
#include <thread>

namespace telvora {

LaneQueue::LaneQueue(size_t items, size_t mostLanes)
    : items_(items), lanes_(std::min(items, mostLanes)), next_(lanes_) {
    orphans_.reserve(lanes_);
}

std::optional<size_t> LaneQueue::first(size_t lane) {
    std::lock_guard hold(lock_);
    if (stopped_)
        return std::nullopt;
    return lane;
}

std::optional<size_t> LaneQueue::next() {
    std::lock_guard hold(lock_);
    if (stopped_)
        return std::nullopt;
    if (!orphans_.empty()) {
        size_t item = orphans_.back();
        orphans_.pop_back();
        return item;
    }
    if (next_ == items_)
        return std::nullopt;
    return next_++;
}

void LaneQueue::laneDidNotStart(size_t lane) {
    std::lock_guard hold(lock_);
    orphans_.push_back(lane);
}

bool LaneQueue::stopped() {
    std::lock_guard hold(lock_);
    return stopped_;
}

void LaneQueue::stop() {
    std::lock_guard hold(lock_);
    stopped_ = true;
}

void runLanes(LaneQueue& queue, const std::function<void(size_t lane)>& lane) {
    std::vector<std::thread> others;
    for (size_t i = 1; i < queue.lanes(); ++i) {
        try {
            others.emplace_back(lane, i);
        } catch (...) { // no thread, or no room for one: the lanes that run take its items
            queue.laneDidNotStart(i);
        }
    }
    if (queue.lanes() > 0)
        lane(0);
    for (std::thread& other : others)
        other.join();
}

} // namespace telvora
