// What waits for the script thread on one registration: the payloads engine
// threads queued, handed out oldest first, one for each call to the script
// thread that a push asked for. Nothing here waits for room.
//
// Frames stand for each other: with more than `frameBytes` of frames waiting,
// the oldest frames go (counted, their memory back to FrameMemory), so that a
// script that falls behind gets the newest; the newest frame is always taken.
// Events never do: they all arrive, in order, up to `eventBytes` waiting; past
// that, which only a script stalled for minutes under a flood of events
// reaches, a further event is refused (counted) and the ones waiting stay.
// Frames and events come out in the order they were pushed.
//
// Push runs on any thread; Take and Close on the script thread; Abandon on any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "media-bridge/delivery_counts.h"
#include "media-bridge/event_payload.h"

namespace tavro::electron {

class DeliveryQueue {
 public:
  struct Limits {
    std::size_t frameBytes;
    std::size_t eventBytes;
  };
  // Five 1080p frames (one 4K frame) beside the newest; some 400,000 short
  // events, minutes of a busy engine's events.
  static constexpr Limits kLimits{std::size_t{16} << 20, std::size_t{64} << 20};

  // Asks for one more call of Take on the script thread, without blocking;
  // false when none will come (the script side is closing). Called under the
  // queue's lock, which orders it with Close and Abandon.
  using AskForCall = std::function<bool()>;

  DeliveryQueue(AskForCall askForCall, DeliveryCounts& counts, Limits limits = kLimits);
  // Frees what still waits.
  ~DeliveryQueue();
  DeliveryQueue(const DeliveryQueue&) = delete;
  DeliveryQueue& operator=(const DeliveryQueue&) = delete;

  // True when queued (the payload is taken). False when refused: closed, the
  // bound of events reached, or no call could be asked for; the payload then
  // stays with the caller.
  bool Push(std::unique_ptr<EventPayload>& payload);
  // Once per call asked for: the oldest payload waiting, or null when the
  // call was asked for a frame a newer one stood for.
  std::unique_ptr<EventPayload> Take();
  // No more pushes; what waits is still taken, one call each. False when
  // the queue was abandoned first: no call will come.
  bool Close();
  // The script side is gone: no more pushes, and what waits is freed.
  void Abandon();

  // The bytes a payload holds while it waits.
  static std::size_t CostOf(const EventPayload& payload);

 private:
  struct Waiting {
    std::uint64_t order;
    std::size_t cost;
    std::unique_ptr<EventPayload> payload;
  };

  AskForCall askForCall_;
  DeliveryCounts& counts_;
  const Limits limits_;

  std::mutex mutex_;
  std::deque<Waiting> events_;
  std::deque<Waiting> frames_;
  std::size_t eventBytes_ = 0;
  std::size_t frameBytes_ = 0;
  // Calls asked for and not yet taken: never fewer than the payloads waiting.
  std::size_t calls_ = 0;
  std::uint64_t pushed_ = 0;
  bool closed_ = false;
  bool abandoned_ = false;
};

}  // namespace tavro::electron
