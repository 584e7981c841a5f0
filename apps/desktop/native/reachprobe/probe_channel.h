// What a probe needs of its channel to the script side: one call that carries
// nothing (the receiver reads the probe's result), then a release, or an abort
// when nothing is to be delivered. Implemented by the binding over a
// thread-safe function; called on the probe queue under the probe's lock.
#pragma once

namespace korvo::reachprobe {

class ProbeChannel {
 public:
  enum class CallOutcome { kQueued, kClosing, kRefused };

  virtual ~ProbeChannel() = default;
  // Never blocks.
  virtual CallOutcome call() = 0;
  virtual void release() = 0;
  virtual void abort() = 0;
};

}  // namespace korvo::reachprobe
