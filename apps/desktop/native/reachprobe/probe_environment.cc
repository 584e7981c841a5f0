/*
 * Makes the shared probe queue lazily on first use, and decides from the system version and the
 * live count whether a new probe may start.
 */
#include "apps/desktop/native/reachprobe/probe_environment.h"

#include "platform/system_version/os_version.h"

namespace korvo::reachprobe {

platform::SerialQueue& ProbeEnvironment::queue() {
  // The queue is made once; every later call returns the same queue.
  if (!queue_) queue_ = std::make_unique<platform::SerialQueue>("korvo.reachprobe");
  return *queue_;
}

bool ProbeEnvironment::prepareQueue() {
  try {
    queue();
    return true;
  } catch (const platform::ResourcesUnavailable&) {
    return false;
  }
}

bool systemSupportsProbes() { return platform::isOperatingSystemAtLeast({15, 0, 0}); }

bool admitsNewProbe(const ProbeEnvironment& environment) {
  return systemSupportsProbes() && environment.activeProbes <= 1;
}

}  // namespace korvo::reachprobe
