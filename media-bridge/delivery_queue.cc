/*
 * Queues frames for script delivery under a byte bound and checks event bytes against a second
 * bound. PushFrame drops the oldest frames needed to fit a new one and asks for a call whenever
 * waiting frames would outnumber calls already asked for; TakeFrame uses one call and hands over
 * the oldest frame. Close stops pushes; Abandon, which the destructor runs, also empties the
 * queue.
 */
#include "media-bridge/delivery_queue.h"

#include <utility>
#include <vector>

#include "media-bridge/frame_memory.h"

namespace tavro::electron {
namespace {

using Frames = std::vector<std::unique_ptr<EventPayload>>;

// Outside the lock: a frame's memory goes back for the next frame, and the
// rest of it is freed here.
void letGo(Frames& frames) {
  for (auto& frame : frames) FrameMemory::Shared().Keep(std::move(frame->bytes));
  frames.clear();
}

}  // namespace

DeliveryQueue::DeliveryQueue(AskForCall askForFrameCall, DeliveryCounts& counts, Limits limits)
    : askForFrameCall_(std::move(askForFrameCall)), counts_(counts), limits_(limits) {}

DeliveryQueue::~DeliveryQueue() { Abandon(); }

std::size_t DeliveryQueue::CostOf(const EventPayload& payload) {
  return sizeof(EventPayload) + payload.eventName.capacity() + payload.json.capacity() +
         payload.bytes.capacity();
}

bool DeliveryQueue::TakeEventRoom(std::size_t cost) {
  // Adds first and undoes on overflow: limit 1000, 900 held and cost 200 give 1100, so the 200 is
  // taken back and the event refused.
  if (eventBytes_.fetch_add(cost, std::memory_order_relaxed) + cost <= limits_.eventBytes) return true;
  eventBytes_.fetch_sub(cost, std::memory_order_relaxed);
  ++counts_.eventsRefused;
  return false;
}

void DeliveryQueue::EventLeft(std::size_t cost) { eventBytes_.fetch_sub(cost, std::memory_order_relaxed); }

bool DeliveryQueue::PushFrame(std::unique_ptr<EventPayload>& frame) {
  const std::size_t cost = CostOf(*frame);
  Frames dropped;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    std::size_t standingFor = 0;
    // Counts oldest frames to drop until the new one fits: limit 100, costs 40 and 40, new 50
    // gives 130, then 90, so one goes; when nothing fits, all go and the new frame stays alone.
    for (std::size_t bytes = frameBytes_;
         standingFor < frames_.size() && bytes + cost > limits_.frameBytes; ++standingFor) {
      bytes -= frames_[standingFor].cost;
    }
    // A frame this one stands for leaves its call to it.
    if (frames_.size() - standingFor + 1 > calls_) {
      if (!askForFrameCall_()) {
        closed_ = true;
        // The frame has not been moved, so on false it is still the caller's.
        return false;
      }
      ++calls_;
    }
    for (; standingFor > 0; --standingFor) {
      frameBytes_ -= frames_.front().cost;
      dropped.push_back(std::move(frames_.front().frame));
      frames_.pop_front();
    }
    frameBytes_ += cost;
    frames_.push_back({cost, std::move(frame)});
  }
  counts_.framesDropped += dropped.size();
  letGo(dropped);
  return true;
}

std::unique_ptr<EventPayload> DeliveryQueue::TakeFrame() {
  std::lock_guard lock(mutex_);
  if (calls_ > 0) --calls_;
  if (frames_.empty()) return nullptr;
  frameBytes_ -= frames_.front().cost;
  std::unique_ptr<EventPayload> oldest = std::move(frames_.front().frame);
  frames_.pop_front();
  return oldest;
}

bool DeliveryQueue::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  return !abandoned_;
}

void DeliveryQueue::Abandon() {
  Frames waiting;
  {
    std::lock_guard lock(mutex_);
    closed_ = abandoned_ = true;
    for (Waiting& entry : frames_) waiting.push_back(std::move(entry.frame));
    frames_.clear();
    frameBytes_ = 0;
  }
  letGo(waiting);
}

}  // namespace tavro::electron
