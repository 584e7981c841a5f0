/*
 * Test control goes to the version state's setter; resetting writes kStandInVersion back, so a
 * test can undo its change.
 */
#include "platform/system_version/testing/system_version_testing.h"

#include "platform/system_version/os_version_state.h"

namespace korvo::platform::testing {

void setOperatingSystemVersion(OperatingSystemVersion version) {
  system_version_state::setReportedVersion(version);
}

void resetOperatingSystemVersion() {
  system_version_state::setReportedVersion(system_version_state::kStandInVersion);
}

}  // namespace korvo::platform::testing
