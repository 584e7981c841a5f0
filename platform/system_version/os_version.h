// The version of the operating system the process runs on, as the platform
// reports it; the stand-in answers 15.0.0 unless a test set another
// (testing/system_version_testing.h). Any thread.
#pragma once

#include <compare>

namespace korvo::platform {

struct OperatingSystemVersion {
  int major = 0;
  int minor = 0;
  int patch = 0;
  auto operator<=>(const OperatingSystemVersion&) const = default;
};

OperatingSystemVersion operatingSystemVersion();
bool isOperatingSystemAtLeast(OperatingSystemVersion version);

}  // namespace korvo::platform
