#include "platform/system_version/os_version.h"

#include <mutex>

#include "platform/system_version/os_version_state.h"

namespace korvo::platform {
namespace {

std::mutex versionMutex;
OperatingSystemVersion reported = system_version_state::kStandInVersion;

}  // namespace

OperatingSystemVersion operatingSystemVersion() {
  std::lock_guard lock(versionMutex);
  return reported;
}

bool isOperatingSystemAtLeast(OperatingSystemVersion version) {
  // Compares major, then minor, then patch: 15.0.0 is at least 14.9.9 but not 15.0.1.
  return operatingSystemVersion() >= version;
}

void system_version_state::setReportedVersion(OperatingSystemVersion version) {
  std::lock_guard lock(versionMutex);
  reported = version;
}

}  // namespace korvo::platform
