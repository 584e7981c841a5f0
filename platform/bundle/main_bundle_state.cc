/*
 * Holds one optional folder path under a mutex; standInPath returns a copy taken under the lock,
 * so readers never see a path mid-assignment.
 */
#include "platform/bundle/main_bundle_state.h"

#include <mutex>

namespace korvo::platform::main_bundle_state {
namespace {

std::mutex standInMutex;
std::optional<std::filesystem::path> standIn;

}  // namespace

void setStandInPath(std::optional<std::filesystem::path> path) {
  std::lock_guard lock(standInMutex);
  standIn = std::move(path);
}

std::optional<std::filesystem::path> standInPath() {
  std::lock_guard lock(standInMutex);
  return standIn;
}

}  // namespace korvo::platform::main_bundle_state
