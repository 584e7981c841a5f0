// Starting and stopping the provider fast against the app in each state it
// may be in: an attempt that is dropped takes its threads, its port and its
// socket with it, whatever the app does, so that what the host holds does
// not grow with how fast it toggles the provider.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/testing/open_descriptors.h"
#include "platform/apple_events/apple_event_descriptor.h"
#include "platform/apple_events/apple_event_send.h"
#include "tools/computer-use-app/tests/provider_and_app.h"

namespace korvo::computer_use_app::testing {
namespace {

using namespace std::chrono_literals;
using korvo::testing::openDescriptorCount;
using korvo::testing::threadCount;
using platform::NSAppleEventDescriptor;

// Whether an event to `process` now finds its event socket's backlog full.
bool backlogIsFull(pid_t process) {
  const auto event = NSAppleEventDescriptor::appleEventWithEventClass(
      platform::fourCharCode("KCUA"), platform::fourCharCode("none"),
      *NSAppleEventDescriptor::descriptorWithProcessIdentifier(process), platform::kAutoGenerateReturnID,
      platform::kAnyTransactionID);
  int error = platform::kNoErr;
  platform::sendAppleEvent(*event, platform::kAENoReply, 0.05, error);
  return error == platform::kErrAETimeout;
}

TEST_F(ComputerUseAppTest, FastStartsAndStopsLeaveNothingBehindWhateverStateTheAppIsIn) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::function<void(AppProcess&)> putInState;
    bool fillsItsBacklog;
  } cases[] = {
      // Its events pile up until its backlog is full; later ones wait for room.
      {"stopped", {}, [](AppProcess& app) { ASSERT_EQ(app.pid() > 0 ? ::kill(app.pid(), SIGSTOP) : -1, 0); }, true},
      {"silent", {"--ignore-event"}, [](AppProcess&) {}, false},
      {"gone", {}, [](AppProcess& app) { app.kill(); }, false},
  };
  for (const auto& c : cases) {
    auto& app = launch(c.arguments);
    c.putInState(app);
    const int threads = threadCount();
    const int descriptors = openDescriptorCount();
    int peakThreads = threads;
    int peakDescriptors = descriptors;
    for (int cycle = 0; cycle < 200; ++cycle) {
      provider->startProvider();
      RunLoop::main().runInModeFor(platform::RunLoopMode::kDefault, 5ms);
      provider->stopProvider();
      peakThreads = std::max(peakThreads, threadCount());
      peakDescriptors = std::max(peakDescriptors, openDescriptorCount());
    }
    const auto lastStop = std::chrono::steady_clock::now();
    const bool settled =
        runUntil([&] { return threadCount() <= threads && openDescriptorCount() <= descriptors; }, 1s);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - lastStop);
    const std::string figures = std::string(c.name) + ": threads " + std::to_string(threads) + ", at most " +
                                std::to_string(peakThreads) + ", then " + std::to_string(threadCount()) +
                                "; descriptors " + std::to_string(descriptors) + ", at most " +
                                std::to_string(peakDescriptors) + ", then " + std::to_string(openDescriptorCount()) +
                                (settled ? "; back " + std::to_string(took.count()) + " us after the last stop"
                                         : "; not back 1 s after the last stop");
    std::printf("%s\n", figures.c_str());
    EXPECT_TRUE(settled) << figures;
    if (c.fillsItsBacklog) {
      EXPECT_TRUE(backlogIsFull(app.pid())) << c.name << ": the attempts never waited for room";
    }
    app.kill();
  }
}

}  // namespace
}  // namespace korvo::computer_use_app::testing
