// Inside the system-version stand-in: the version it reports, which its
// testing side changes. Only platform/system_version and its testing side
// include it; any thread.
#pragma once

#include "platform/system_version/os_version.h"

namespace korvo::platform::system_version_state {

inline constexpr OperatingSystemVersion kStandInVersion{15, 0, 0};

void setReportedVersion(OperatingSystemVersion version);

}  // namespace korvo::platform::system_version_state
