#include "media-bridge/delivery_queue.h"

#include <utility>
#include <vector>

#include "media-bridge/frame_memory.h"

namespace tavro::electron {
namespace {

using Payloads = std::vector<std::unique_ptr<EventPayload>>;

// Outside the lock: a frame's memory goes back for the next frame, and
// whatever else it held is freed here.
void letGo(Payloads& payloads) {
  for (auto& payload : payloads) FrameMemory::Shared().Keep(std::move(payload->bytes));
  payloads.clear();
}

}  // namespace

DeliveryQueue::DeliveryQueue(AskForCall askForCall, DeliveryCounts& counts, Limits limits)
    : askForCall_(std::move(askForCall)), counts_(counts), limits_(limits) {}

DeliveryQueue::~DeliveryQueue() { Abandon(); }

std::size_t DeliveryQueue::CostOf(const EventPayload& payload) {
  return sizeof(Waiting) + sizeof(EventPayload) + payload.eventName.capacity() +
         payload.json.capacity() + payload.bytes.capacity();
}

bool DeliveryQueue::Push(std::unique_ptr<EventPayload>& payload) {
  const std::size_t cost = CostOf(*payload);
  Payloads dropped;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    std::size_t standingFor = 0;
    if (payload->isFrame) {
      for (std::size_t bytes = frameBytes_;
           standingFor < frames_.size() && bytes + cost > limits_.frameBytes; ++standingFor) {
        bytes -= frames_[standingFor].cost;
      }
    } else if (eventBytes_ + cost > limits_.eventBytes) {
      ++counts_.eventsRefused;
      return false;
    }
    // A frame this one stands for leaves its call to it.
    if (events_.size() + frames_.size() - standingFor + 1 > calls_) {
      if (!askForCall_()) {
        closed_ = true;
        return false;
      }
      ++calls_;
    }
    for (; standingFor > 0; --standingFor) {
      frameBytes_ -= frames_.front().cost;
      dropped.push_back(std::move(frames_.front().payload));
      frames_.pop_front();
    }
    const bool isFrame = payload->isFrame;
    (isFrame ? frameBytes_ : eventBytes_) += cost;
    (isFrame ? frames_ : events_).push_back({pushed_++, cost, std::move(payload)});
  }
  counts_.framesDropped += dropped.size();
  letGo(dropped);
  return true;
}

std::unique_ptr<EventPayload> DeliveryQueue::Take() {
  std::lock_guard lock(mutex_);
  if (calls_ > 0) --calls_;
  const bool event = !events_.empty() && (frames_.empty() || events_.front().order < frames_.front().order);
  std::deque<Waiting>& from = event ? events_ : frames_;
  if (from.empty()) return nullptr;
  (event ? eventBytes_ : frameBytes_) -= from.front().cost;
  std::unique_ptr<EventPayload> oldest = std::move(from.front().payload);
  from.pop_front();
  return oldest;
}

bool DeliveryQueue::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  return !abandoned_;
}

void DeliveryQueue::Abandon() {
  Payloads waiting;
  {
    std::lock_guard lock(mutex_);
    closed_ = abandoned_ = true;
    for (std::deque<Waiting>* queue : {&events_, &frames_}) {
      for (Waiting& entry : *queue) waiting.push_back(std::move(entry.payload));
      queue->clear();
    }
    eventBytes_ = frameBytes_ = 0;
  }
  letGo(waiting);
}

}  // namespace tavro::electron
