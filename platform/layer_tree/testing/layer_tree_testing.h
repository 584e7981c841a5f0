// Test-only view into the layer tree stand-in: what its transactions counted,
// and the remote-layer classes taken away or stripped of a selector for the
// length of a test. Tests and the test control addon only; main thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/class_registry/testing/class_override.h"

namespace korvo::platform::testing {

// Process-wide totals since start; tests compare before and after.
std::uint64_t implicitAnimationCount();
std::uint64_t transactionCommitCount();
std::uint64_t transactionFlushCount();

// Takes "CALayerHost" or "CAContext" out of the shared class registry, or
// registers it again without `selector`; the stand-in's whole class is back
// when the override goes.
class RemoteLayerClassOverride : public ClassOverride {
 public:
  explicit RemoteLayerClassOverride(const std::string& className, std::string withoutSelector = {});
};

}  // namespace korvo::platform::testing
