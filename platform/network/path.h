// The network path a connection would take: whether it can be used and, when
// not, why. Read by a connection's owner on the connection's queue.
#pragma once

namespace korvo::platform {

enum class PathStatus { kSatisfied, kUnsatisfied };

enum class UnsatisfiedReason { kNotAvailable, kLocalNetworkDenied };

struct NetworkPath {
  PathStatus status = PathStatus::kSatisfied;
  UnsatisfiedReason unsatisfiedReason = UnsatisfiedReason::kNotAvailable;  // when unsatisfied
};

}  // namespace korvo::platform
