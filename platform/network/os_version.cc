/*
 * Keeps the reported operating system version, starting at 15.0.0, behind a mutex so tests can
 * replace it while other threads read and compare it.
 */
#include "platform/network/os_version.h"

#include <mutex>

#include "platform/network/testing/network_testing.h"

namespace korvo::platform {
namespace {

std::mutex versionMutex;
OperatingSystemVersion current{15, 0, 0};

}  // namespace

OperatingSystemVersion operatingSystemVersion() {
  std::lock_guard lock(versionMutex);
  return current;
}

bool isOperatingSystemAtLeast(OperatingSystemVersion version) {
  return operatingSystemVersion() >= version;
}

void testing::setOperatingSystemVersion(OperatingSystemVersion version) {
  std::lock_guard lock(versionMutex);
  current = version;
}

}  // namespace korvo::platform
