/*
 * Hands the test's chosen main-bundle folder, or nullopt to clear it, to main_bundle_state.
 */
#include "platform/bundle/testing/main_bundle_testing.h"

#include "platform/bundle/main_bundle_state.h"

namespace korvo::platform::testing {

void setMainBundlePath(std::optional<std::filesystem::path> path) {
  main_bundle_state::setStandInPath(std::move(path));
}

}  // namespace korvo::platform::testing
