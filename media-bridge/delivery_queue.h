// What waits for the script thread on one registration, and its bounds.
// Nothing here waits for room: an engine thread is told at once.
//
// Events keep their order and all arrive, up to `eventBytes` waiting; past
// that, which only a script stalled for minutes under a flood of events
// reaches, a further event is refused (counted) and the ones waiting stay.
// Events travel in the channel's own queue of calls: here they only take and
// give back room.
//
// Frames stand for each other. They wait here, and each asks for one call to
// the script thread that takes the oldest frame waiting. With more than
// `frameBytes` of frames waiting, the oldest go (counted, their memory back to
// FrameMemory), leaving their calls to the newer ones, so that a script that
// falls behind gets the newest frames; the newest one is always taken. Frames
// come out in order; one whose older frames went comes out in the call of the
// oldest of them, and so ahead of the events sent after that one.
//
// Any thread, except Take and Close: the script thread.
#pragma once

#include <atomic>
#include <cstddef>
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

  // Asks for one more call of TakeFrame on the script thread, without
  // blocking; false when none will come (the script side is closing). Called
  // under the frames' lock, which orders it with Close and Abandon.
  using AskForCall = std::function<bool()>;

  DeliveryQueue(AskForCall askForFrameCall, DeliveryCounts& counts, Limits limits = kLimits);
  // Frees the frames still waiting.
  ~DeliveryQueue();
  DeliveryQueue(const DeliveryQueue&) = delete;
  DeliveryQueue& operator=(const DeliveryQueue&) = delete;

  // Room for an event of CostOf bytes: true when it may wait, and then
  // EventLeft gives the room back once it is delivered or freed; false when
  // the events waiting leave no room (counted).
  bool TakeEventRoom(std::size_t cost);
  void EventLeft(std::size_t cost);

  // True when the frame waits (and is taken). False when refused: closed, or
  // no call could be asked for; the frame then stays with the caller.
  bool PushFrame(std::unique_ptr<EventPayload>& frame);
  // Once per call asked for: the oldest frame waiting, or null when the call
  // was asked for a frame that a newer one's call took.
  std::unique_ptr<EventPayload> TakeFrame();
  // No more frames; those waiting are still taken, one call each. False when
  // the queue was abandoned first: no call will come.
  bool Close();
  // The script side is gone: no more frames, and those waiting are freed.
  void Abandon();

  // The bytes a payload holds while it waits.
  static std::size_t CostOf(const EventPayload& payload);

 private:
  struct Waiting {
    std::size_t cost;
    std::unique_ptr<EventPayload> frame;
  };

  AskForCall askForFrameCall_;
  DeliveryCounts& counts_;
  const Limits limits_;

  std::atomic<std::size_t> eventBytes_{0};

  std::mutex mutex_;
  std::deque<Waiting> frames_;
  std::size_t frameBytes_ = 0;
  // Calls asked for and not yet taken: never fewer than the frames waiting.
  std::size_t calls_ = 0;
  bool closed_ = false;
  bool abandoned_ = false;
};

}  // namespace tavro::electron
