// What the layer tree counts for tests: commits, flushes and implicit
// animations, process-wide. Read through the testing library; any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace korvo::platform {

struct TransactionCounters {
  std::atomic<std::uint64_t> commits{0};
  std::atomic<std::uint64_t> flushes{0};
  std::atomic<std::uint64_t> implicitAnimations{0};
};

TransactionCounters& transactionCounters();

}  // namespace korvo::platform
