// What all probes of one loading of the addon share: the serial queue every
// network and timer event runs on, and the count of live probes. Made by the
// binding at registration; the count is read and written on the script thread.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/runloop/serial_queue.h"

namespace korvo::reachprobe {

class ProbeEnvironment {
 public:
  // The queue and its thread start with the first probe, made on the script
  // thread; work on the queue only ever finds it made. Making it throws
  // ResourcesUnavailable while the system has no thread or descriptors.
  platform::SerialQueue& queue();
  // Makes the queue unless it is made; false while the system has no thread
  // or descriptors for it, and a later call tries again.
  bool prepareQueue();

  std::int64_t activeProbes = 0;  // probes whose channel is not yet finalized

 private:
  // May be destroyed on its own thread (a probe's last work holds the last
  // reference to the environment); the queue then lets its thread end by itself.
  std::unique_ptr<platform::SerialQueue> queue_;
};

// Probes need macOS 15: its Network framework reports Local Network denial.
bool systemSupportsProbes();

// A new probe may start: the system supports probes and at most one is live.
bool admitsNewProbe(const ProbeEnvironment& environment);

}  // namespace korvo::reachprobe
