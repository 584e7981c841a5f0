// Test-only: how many descriptors this process has open, and how many
// threads it runs, as /proc lists them, for tests that check a path gives
// back every descriptor and thread it took. Any thread, but other threads
// opening descriptors or starting threads meanwhile skew the count.
#pragma once

#include <filesystem>

namespace korvo::testing {

inline int procListingCount(const char* folder) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

// The listing's own descriptor is counted too, the same on every call.
inline int openDescriptorCount() { return procListingCount("/proc/self/fd"); }

inline int threadCount() { return procListingCount("/proc/self/task"); }

}  // namespace korvo::testing
