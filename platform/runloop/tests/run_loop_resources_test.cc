// What a loop or a queue does when the process has no descriptors left for
// it: it cannot be made, says so by throwing, and takes nothing with it;
// once descriptors are free again it can be made.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>

#include "common/testing/few_descriptors.h"
#include "common/testing/open_descriptors.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/serial_queue.h"

namespace korvo::platform {
namespace {

using korvo::testing::FewDescriptorsLeft;
using korvo::testing::openDescriptorCount;

TEST(RunLoopResources, ALoopOrQueueWithoutDescriptorsFailsItsMakerAndLeavesNothingOpen) {
  const struct {
    const char* name;
    std::function<void()> make;
  } makers[] = {
      {"run loop", [] { RunLoop loop; }},
      {"serial queue", [] { SerialQueue queue("korvo.test"); }},
  };
  for (const auto& maker : makers) {
    // First with descriptors, so that the sanitizers' type checks, which need
    // descriptors of their own, have seen every type already.
    EXPECT_NO_THROW(maker.make()) << maker.name;
    // Each of the loop's three descriptors in turn is the one missing.
    for (int left = 0; left < 3; ++left) {
      const int before = openDescriptorCount();
      int error = 0;
      {
        const FewDescriptorsLeft few(left);
        try {
          maker.make();
        } catch (const ResourcesUnavailable& failed) {
          error = failed.error;
        }
      }
      EXPECT_EQ(error, EMFILE) << maker.name << " with " << left << " descriptors left";
      EXPECT_EQ(openDescriptorCount(), before) << maker.name << " with " << left << " descriptors left";
    }
    EXPECT_NO_THROW(maker.make()) << maker.name << " once descriptors are free";
  }
}

}  // namespace
}  // namespace korvo::platform
