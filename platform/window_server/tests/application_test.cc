/*
 * Tests that run serves the main loop until it is stopped, that the activation policy lasts until
 * a reset, and that terminate exits with status 0.
 */
#include "platform/window_server/application.h"

#include <gtest/gtest.h>

#include "platform/runloop/run_loop.h"
#include "platform/window_server/testing/window_server_testing.h"

namespace korvo::platform {
namespace {

TEST(Application, RunServesTheMainLoopUntilItIsStopped) {
  ASSERT_TRUE(RunLoop::main().claimCurrentThread());
  int served = 0;
  RunLoop::main().post([&] { ++served; });
  // Posted tasks run in order, so the counter runs before stop and served is 1 when run returns.
  RunLoop::main().post([&] { RunLoop::main().stop(); });
  Application::shared().run();
  EXPECT_EQ(served, 1);
}

TEST(Application, TheActivationPolicyIsKeptUntilReset) {
  EXPECT_EQ(Application::shared().activationPolicy(), ActivationPolicy::kRegular);
  Application::shared().setActivationPolicy(ActivationPolicy::kAccessory);
  EXPECT_EQ(Application::shared().activationPolicy(), ActivationPolicy::kAccessory);
  testing::resetWindowServer();
  EXPECT_EQ(Application::shared().activationPolicy(), ActivationPolicy::kRegular);
}

TEST(ApplicationDeathTest, TerminateEndsTheProcessWithStatusZero) {
  // The threadsafe style runs the death test in a freshly started child process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // An empty pattern accepts any output on stderr.
  EXPECT_EXIT(Application::shared().terminate(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace korvo::platform
