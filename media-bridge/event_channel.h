// What the event handler needs of a registration's way into script: a
// non-blocking queue of payloads that its creator releases once. Made on the
// script thread; Send runs on engine threads, Release on the script thread.
// Destroying a channel without Release abandons it (its environment is gone).
#pragma once

#include <memory>

#include "media-bridge/event_payload.h"

namespace tavro::electron {

class EventChannel {
 public:
  virtual ~EventChannel() = default;
  // Never blocks, nor waits for room. True when queued; otherwise the payload
  // stays with the caller (the channel is closing, or it holds as many events
  // as may wait). A frame queued may take the place of older frames.
  virtual bool Send(std::unique_ptr<EventPayload>& payload) = 0;
  // The calls already queued are still delivered.
  virtual void Release() = 0;
};

}  // namespace tavro::electron
