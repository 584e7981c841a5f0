/*
 * Gives mainBundlePath: a path set through testing::setMainBundlePath wins; otherwise it is
 * Bundle::mainBundle()'s bundle path, or nothing when there is no main bundle. One mutex guards
 * the override, so any thread may set or read it.
 */
#include "platform/user_notifications/main_bundle.h"

#include <mutex>

#include "platform/bundle/bundle.h"
#include "platform/user_notifications/testing/user_notifications_testing.h"

namespace korvo::platform {
namespace {

std::mutex gOverrideMutex;
std::optional<std::filesystem::path> gOverride;

}  // namespace

namespace testing {
void setMainBundlePath(std::optional<std::filesystem::path> path) {
  std::lock_guard lock(gOverrideMutex);
  gOverride = std::move(path);
}
}  // namespace testing

std::optional<std::filesystem::path> mainBundlePath() {
  {
    std::lock_guard lock(gOverrideMutex);
    if (gOverride) return gOverride;
  }
  auto bundle = Bundle::mainBundle();
  if (!bundle) return std::nullopt;
  return bundle->bundlePath();
}

}  // namespace korvo::platform
