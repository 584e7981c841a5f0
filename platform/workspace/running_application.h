// This user's running applications as the desktop lists them: every process
// that registered itself (ApplicationRegistration) and still runs, found by
// bundle identifier or by process id, and activation, which makes one of them
// the frontmost application of the user's session. Any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/workspace/application_records.h"

namespace korvo::platform {

// Options of an activation, kept with it.
enum ApplicationActivationOptions : std::uint32_t {
  kActivateAllWindows = 1u << 0,
  kActivateIgnoringOtherApps = 1u << 1,
};

struct Activation;

class RunningApplication {
 public:
  // The live registered processes with that identifier, the first launched first.
  static std::vector<RunningApplication> runningApplicationsWithBundleIdentifier(std::string_view bundleIdentifier);
  // The live registered process with that id; none for an unregistered one.
  static std::optional<RunningApplication> runningApplicationWithProcessIdentifier(pid_t processIdentifier);

  pid_t processIdentifier() const { return key_.processIdentifier; }
  const std::string& bundleIdentifier() const { return bundleIdentifier_; }
  // Asked of /proc each time: the process has ended, or its id went to
  // another; false while /proc cannot tell.
  bool isTerminated() const;
  // Makes it the frontmost application; false when it has terminated or the
  // activation cannot be recorded.
  bool activateWithOptions(std::uint32_t options) const;

 private:
  RunningApplication(ProcessKey key, std::string bundleIdentifier)
      : key_(key), bundleIdentifier_(std::move(bundleIdentifier)) {}
  // The record of `key` in `folder` while its process runs; a record of a
  // process known to be gone is removed, one /proc cannot tell of now stays.
  static std::optional<RunningApplication> fromRecord(const std::string& folder, const ProcessKey& key);
  friend std::optional<Activation> frontmostActivation();

  ProcessKey key_;
  std::string bundleIdentifier_;
};

struct Activation {
  RunningApplication application;
  std::uint32_t options = 0;
};

// The application activated last, with the options it was activated with,
// while it still runs.
std::optional<Activation> frontmostActivation();

}  // namespace korvo::platform
