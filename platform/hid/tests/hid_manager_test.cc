// The HID manager stand-in as a client sees it: arrivals, removals and
// reports on its run loop once it is open and scheduled, exclusive reports
// under a seize, devices seen before opening, and opens that fail or hang.
#include "platform/hid/hid_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/hid/testing/hid_testing.h"

namespace korvo::platform {
namespace {

using testing::attachHidDevice;
using testing::detachHidDevice;
using testing::pushHidValue;

// VendorID is set only to show that properties other than Product are carried; name reads Product.
const HidProperties kKeyboard = {{"Product", std::string("Keyboard")}, {"VendorID", std::int64_t{1}}};

// A manager on the test thread's own loop that logs what it hears.
class HidManagerTest : public ::testing::Test {
 protected:
  HidManagerTest() {
    // Makes the loop the test thread's own, so drain on this thread serves what managers post.
    loop.claimCurrentThread();
    manager->registerDeviceMatchingCallback(
        [this](HidReturn, const HidDeviceRef& device) { log.push_back("matched " + name(device)); });
    manager->registerDeviceRemovalCallback(
        [this](HidReturn, const HidDeviceRef& device) { log.push_back("removed " + name(device)); });
    manager->registerInputValueCallback([this](HidReturn result, const HidValue& value) {
      log.push_back("value " + std::to_string(value.element.usagePage) + "/" +
                    std::to_string(value.element.usage) + "=" + std::to_string(value.integerValue) +
                    " of " + name(value.element.device) + (result == kHidSuccess ? "" : " failed"));
    });
  }
  // Detaches the devices and clears settings and records, so no test sees another's devices or
  // open outcome.
  ~HidManagerTest() override { testing::resetHid(); }

  static std::string name(const HidDeviceRef& device) {
    const auto* product = device->property("Product");
    // A device without a Product shows as "?"; a Product that is not a string would make std::get
    // throw.
    return product ? std::get<std::string>(*product) : "?";
  }

  std::vector<std::string> drain() {
    loop.pump();
    // The log is swapped out empty, so each drain returns only what arrived since the last one.
    return std::exchange(log, {});
  }

  // Members are destroyed in reverse order, so the manager goes before the loop and its destructor
  // unschedules while the loop still exists.
  RunLoop loop;
  std::shared_ptr<HidManager> manager = HidManager::create();
  std::vector<std::string> log;
};

TEST_F(HidManagerTest, AnOpenScheduledManagerHearsOfAttachedDevicesTheirReportsAndRemoval) {
  const HidDeviceId keyboard = attachHidDevice(kKeyboard);
  manager->scheduleWithRunLoop(loop, RunLoopMode::kDefault);
  EXPECT_EQ(drain(), std::vector<std::string>{}) << "nothing before open";
  // Scheduled but not yet open, so announcing waits for open, which then posts the already
  // attached keyboard.
  ASSERT_EQ(manager->open(kHidOptionsNone), kHidSuccess);
  EXPECT_EQ(drain(), std::vector<std::string>{"matched Keyboard"});

  const HidDeviceId mic = attachHidDevice({{"Product", std::string("Mic")}});
  ASSERT_TRUE(pushHidValue(mic, 12, 233, 1));
  ASSERT_TRUE(pushHidValue(keyboard, 7, 4, 0, kHidError));
  ASSERT_TRUE(detachHidDevice(mic));
  // Callbacks arrive in the order they were posted, and the failed report keeps its error code.
  EXPECT_EQ(drain(), (std::vector<std::string>{"matched Mic", "value 12/233=1 of Mic",
                                               "value 7/4=0 of Keyboard failed", "removed Mic"}));
  EXPECT_FALSE(pushHidValue(mic, 12, 233, 1)) << "a detached device reports nothing";
  EXPECT_FALSE(detachHidDevice(mic));
}

TEST_F(HidManagerTest, NothingArrivesAfterCloseUnscheduleOrDestruction) {
  const HidDeviceId keyboard = attachHidDevice(kKeyboard);
  manager->scheduleWithRunLoop(loop, RunLoopMode::kDefault);
  ASSERT_EQ(manager->open(kHidOptionsNone), kHidSuccess);
  // Queued while open; after the close, the block's recheck finds the manager closed and drops it.
  ASSERT_TRUE(pushHidValue(keyboard, 1, 2, 3));  // queued before the close
  ASSERT_EQ(manager->close(kHidOptionsNone), kHidSuccess);
  EXPECT_EQ(drain(), std::vector<std::string>{});
  EXPECT_NE(manager->close(kHidOptionsNone), kHidSuccess) << "not open any more";

  ASSERT_EQ(manager->open(kHidOptionsNone), kHidSuccess);
  // Unschedule clears the loop, so this and any later push are neither delivered nor queued.
  manager->unscheduleFromRunLoop(loop, RunLoopMode::kDefault);
  ASSERT_TRUE(pushHidValue(keyboard, 1, 2, 3));
  EXPECT_EQ(drain(), std::vector<std::string>{}) << "queued while scheduled, dropped since";

  manager->scheduleWithRunLoop(loop, RunLoopMode::kDefault);
  ASSERT_TRUE(pushHidValue(keyboard, 1, 2, 3));
  // Releasing the last reference destroys the state; the queued block's weak reference then fails
  // to lock.
  manager.reset();
  EXPECT_EQ(drain(), std::vector<std::string>{});
  EXPECT_EQ(testing::openHidManagerCount(), 0u);
}

TEST_F(HidManagerTest, ASeizedDeviceReportsOnlyToTheManagerThatSeizedIt) {
  const HidDeviceId keyboard = attachHidDevice(kKeyboard);
  manager->scheduleWithRunLoop(loop, RunLoopMode::kDefault);
  ASSERT_EQ(manager->open(kHidOptionsNone), kHidSuccess);
  auto seizer = HidManager::create();
  int seizerValues = 0;
  seizer->registerInputValueCallback([&](HidReturn, const HidValue&) { ++seizerValues; });
  seizer->scheduleWithRunLoop(loop, RunLoopMode::kDefault);
  ASSERT_EQ(seizer->open(kHidOptionsSeizeDevice), kHidSuccess);
  drain();
  EXPECT_EQ(testing::seizingHidManagerCount(), 1u);
  // Both opens are recorded in order, the plain one as 0 and the seizing one as 1.
  EXPECT_EQ(testing::hidOpenOptionsSeen(), (std::vector<std::uint32_t>{0, 1}));

  ASSERT_TRUE(pushHidValue(keyboard, 12, 233, 1));
  // While the seizer is open, the first manager is skipped although it is open and scheduled.
  EXPECT_EQ(drain(), std::vector<std::string>{});
  EXPECT_EQ(seizerValues, 1);

  // Closing clears seized, so reports reach every open manager again.
  ASSERT_EQ(seizer->close(kHidOptionsNone), kHidSuccess);
  EXPECT_EQ(testing::seizingHidManagerCount(), 0u);
  ASSERT_TRUE(pushHidValue(keyboard, 12, 233, 0));
  EXPECT_EQ(drain(), std::vector<std::string>{"value 12/233=0 of Keyboard"});
}

TEST_F(HidManagerTest, DevicesAreSeenBeforeOpenUnlessTheSystemShowsThemToOpenManagersOnly) {
  attachHidDevice(kKeyboard);
  EXPECT_EQ(manager->copyDevices().size(), 1u);
  testing::setHidDevicesVisibleBeforeOpen(false);
  EXPECT_TRUE(manager->copyDevices().empty());
  // Once the manager is open, the visibility setting no longer hides the devices.
  ASSERT_EQ(manager->open(kHidOptionsNone), kHidSuccess);
  EXPECT_EQ(manager->copyDevices().size(), 1u);
}

TEST_F(HidManagerTest, OpenFailsOrHangsAsTheTestSays) {
  manager->setDeviceMatching({{"VendorID", std::int64_t{11}}});
  manager->setInputValueMatching({{"Usage", std::int64_t{233}}});
  testing::setHidOpenOutcome(testing::HidOpenOutcome::kFail);
  // A failed open is still recorded with the matching set before it.
  EXPECT_NE(manager->open(kHidOptionsSeizeDevice), kHidSuccess);
  const auto matching = testing::lastHidOpenMatching();
  ASSERT_TRUE(matching);
  EXPECT_EQ(matching->first, (HidProperties{{"VendorID", std::int64_t{11}}}));
  EXPECT_EQ(matching->second, (HidProperties{{"Usage", std::int64_t{233}}}));

  testing::setHidOpenOutcome(testing::HidOpenOutcome::kHang);
  HidReturn answer = kHidError;
  std::thread opener([&] { answer = manager->open(kHidOptionsSeizeDevice); });
  while (testing::hangingHidOpenCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  testing::releaseHangingHidOpens(kHidSuccess);
  opener.join();
  EXPECT_EQ(answer, kHidSuccess);
  // The released answer counts as a successful open, so the seize bit takes effect.
  EXPECT_EQ(testing::seizingHidManagerCount(), 1u);
}

TEST_F(HidManagerTest, CallbacksRunOnTheThreadOfTheLoopTheManagerIsScheduledOn) {
  const HidDeviceId keyboard = attachHidDevice(kKeyboard);
  std::thread::id callbackThread;
  std::thread::id loopThread;
  std::thread client([&] {
    RunLoop own;
    auto threadManager = HidManager::create();
    threadManager->registerInputValueCallback([&](HidReturn, const HidValue&) {
      callbackThread = std::this_thread::get_id();
      // Stopping the loop ends run, so the client thread can unschedule and end.
      own.stop();
    });
    threadManager->scheduleWithRunLoop(own, RunLoopMode::kDefault);
    threadManager->open(kHidOptionsNone);
    loopThread = std::this_thread::get_id();
    pushHidValue(keyboard, 12, 233, 1);
    own.run();
    // Unscheduled before `own` goes out of scope, since the loop must outlive the scheduling.
    threadManager->unscheduleFromRunLoop(own, RunLoopMode::kDefault);
  });
  client.join();
  EXPECT_EQ(callbackThread, loopThread);
}

}  // namespace
}  // namespace korvo::platform
