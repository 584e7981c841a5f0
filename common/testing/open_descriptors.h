// Test-only: how many descriptors this process has open, as /proc lists
// them, for tests that check a path gives back every descriptor it took.
// Any thread, but other threads opening descriptors meanwhile skew the count.
#pragma once

#include <filesystem>

namespace korvo::testing {

inline int openDescriptorCount() {
  int count = 0;
  // The listing's own descriptor is counted too, the same on every call.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

}  // namespace korvo::testing
