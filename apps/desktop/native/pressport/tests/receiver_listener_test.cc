// The receiver listener against the HID stand-in: presses become one call
// each, receivers come and go, the start cases answer as they should and
// leave nothing behind, a late listener thread cannot disturb a newer one,
// no stop leaves a receiver seized, and hasConnectedPressport on its paths.
#include "apps/desktop/native/pressport/receiver_listener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "apps/desktop/native/pressport/tests/counting_channel.h"
#include "common/testing/few_descriptors.h"
#include "common/testing/forked_process.h"
#include "common/testing/refused_calls.h"
#include "platform/hid/testing/hid_testing.h"

namespace korvo::pressport {
namespace {

using namespace platform::testing;
using platform::HidAccessType;
using platform::HidDeviceId;
using platform::HidProperties;
using std::chrono::steady_clock;

HidProperties receiverProperties() {
  return {{"VendorID", std::int64_t{11427}},          {"ProductID", std::int64_t{16401}},
          {"PrimaryUsagePage", std::int64_t{12}},     {"PrimaryUsage", std::int64_t{1}},
          {"Product", std::string("Wireless Mic Rx")}, {"Transport", std::string("USB")}};
}

// This device fails the receiver match and is used to send reports from something other than the
// receiver.
HidProperties keyboardProperties() {
  return {{"VendorID", std::int64_t{1452}}, {"Product", std::string("Keyboard")}, {"Transport", std::string("USB")}};
}

// Polls every 2 ms for up to 10 s, for state that changes on another thread, and answers false
// once the deadline passes without the condition holding.
bool eventually(const std::function<bool()>& condition) {
  const auto deadline = steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class ReceiverListenerTest : public ::testing::Test {
 protected:
  ReceiverListenerTest() { setInputMonitoringAccess(HidAccessType::kGranted); }
  ~ReceiverListenerTest() override {
    stopReceiverListener();
    resetHid();
  }

  // Starts the listener with a factory whose channels record made, calls and releases into counts,
  // which table rows replace between runs.
  bool start() { return startReceiverListener(countingFactory(counts)); }

  void press(HidDeviceId device, std::int64_t level) {
    ASSERT_TRUE(pushHidValue(device, 12, 233, level));
    flushHidDeliveries();
  }

  std::shared_ptr<ChannelCounts> counts = std::make_shared<ChannelCounts>();
};

// One step of a press sequence.
struct Level { std::int64_t value; };
// Pull detaches the receiver and PlugBack attaches a new one. OtherDeviceReport presses on the
// keyboard, OtherUsage sends another usage from the receiver, and FailedReport sends usage 233
// with an error status.
struct Pull {};
struct PlugBack {};
struct OtherDeviceReport { std::int64_t value; };
struct OtherUsage { std::uint32_t usage; std::int64_t value; };
struct FailedReport { std::int64_t value; };
using Step = std::variant<Level, Pull, PlugBack, OtherDeviceReport, OtherUsage, FailedReport>;

// A call comes when the level turns nonzero after zero, so holding at 1 and then 2 counts once,
// and a 0 arms it again. Pulling while held, a plugged-back receiver and a keyboard report all
// reset the level. Other usages, including 233 + 256, which only shares 233's low byte, change
// nothing. Error reports also change nothing, so in the last row only the first good Level{1}
// calls.
TEST_F(ReceiverListenerTest, PressSequencesGiveOneCallPerPress) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    int calls;
  } cases[] = {
      {"one press", {Level{1}}, 1},
      {"held, released, pressed again", {Level{1}, Level{1}, Level{2}, Level{0}, Level{1}}, 2},
      {"release alone", {Level{0}, Level{0}}, 0},
      {"pulled while held and plugged back", {Level{1}, Pull{}, PlugBack{}, Level{1}}, 2},
      {"a report from another device resets the level", {Level{1}, OtherDeviceReport{1}, Level{1}}, 2},
      {"another control of the receiver is no press", {OtherUsage{234, 1}, OtherUsage{233 + 256, 1}}, 0},
      {"a failed report counts for nothing", {FailedReport{1}, Level{1}, FailedReport{0}, Level{1}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh counts for each row keep every row's figures its own.
    counts = std::make_shared<ChannelCounts>();
    HidDeviceId receiver = attachHidDevice(receiverProperties());
    const HidDeviceId keyboard = attachHidDevice(keyboardProperties());
    ASSERT_TRUE(start());
    for (const Step& step : c.steps) {
      if (const auto* level = std::get_if<Level>(&step)) {
        press(receiver, level->value);
      } else if (std::holds_alternative<Pull>(step)) {
        ASSERT_TRUE(detachHidDevice(receiver));
        flushHidDeliveries();
        EXPECT_TRUE(isReceiverListenerActive()) << "the listener keeps running without a receiver";
      } else if (std::holds_alternative<PlugBack>(step)) {
        receiver = attachHidDevice(receiverProperties());
        flushHidDeliveries();
      } else if (const auto* other = std::get_if<OtherDeviceReport>(&step)) {
        press(keyboard, other->value);
      } else if (const auto* usage = std::get_if<OtherUsage>(&step)) {
        ASSERT_TRUE(pushHidValue(receiver, 12, usage->usage, usage->value));
        flushHidDeliveries();
      } else if (const auto* failed = std::get_if<FailedReport>(&step)) {
        ASSERT_TRUE(pushHidValue(receiver, 12, 233, failed->value, platform::kHidError));
        flushHidDeliveries();
      }
    }
    EXPECT_EQ(counts->calls, c.calls);
    stopReceiverListener();
    // Stopping must release the row's single channel exactly once.
    EXPECT_EQ(counts->releases, 1);
    resetHid();
    // Access is granted again after the reset, as in the fixture's constructor, before the next
    // row.
    setInputMonitoringAccess(HidAccessType::kGranted);
  }
}

// The table covers each way a start can end. Denied or undetermined access, and a factory
// answering null, fail before any channel is made. No receiver, only a keyboard, a failed open or
// no descriptors fail after one channel is made, and that channel must be released. Only the rows
// that reach the open show options 1, the exclusive open, and no row may prompt for access.
TEST_F(ReceiverListenerTest, StartCasesAnswerAndLeaveNothingBehind) {
  enum class Setup {
    kReceiver, kDenied, kUndetermined, kNoReceiver, kOnlyAKeyboard, kOpenFails, kNoCallback, kNoDescriptors
  };
  const struct {
    const char* name;
    Setup setup;
    bool started;
    int channelsMade;
    std::vector<std::uint32_t> opens;
  } cases[] = {
      {"granted with a receiver", Setup::kReceiver, true, 1, {1}},
      {"access denied", Setup::kDenied, false, 0, {}},
      {"access undetermined: no prompt either", Setup::kUndetermined, false, 0, {}},
      {"no receiver", Setup::kNoReceiver, false, 1, {1}},
      {"only a keyboard", Setup::kOnlyAKeyboard, false, 1, {1}},
      {"the exclusive open fails", Setup::kOpenFails, false, 1, {1}},
      {"no callback", Setup::kNoCallback, false, 0, {}},
      // After a start that worked, so that a sanitized build has met the
      // thread's types: checking one takes descriptors of its own.
      {"no descriptors for the thread's run loop", Setup::kNoDescriptors, false, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    counts = std::make_shared<ChannelCounts>();
    // Every setup except the two without a receiver attaches one, so each of the other failing
    // rows fails for its own stated reason.
    if (c.setup != Setup::kNoReceiver && c.setup != Setup::kOnlyAKeyboard) attachHidDevice(receiverProperties());
    if (c.setup == Setup::kOnlyAKeyboard) attachHidDevice(keyboardProperties());
    if (c.setup == Setup::kDenied) setInputMonitoringAccess(HidAccessType::kDenied, true);
    if (c.setup == Setup::kUndetermined) setInputMonitoringAccess(HidAccessType::kUnknown, true);
    if (c.setup == Setup::kOpenFails) setHidOpenOutcome(HidOpenOutcome::kFail);

    std::optional<korvo::testing::FewDescriptorsLeft> few;
    // Descriptors are held back only around the start; reset returns them before the checks run.
    if (c.setup == Setup::kNoDescriptors) few.emplace(0);
    // The kNoCallback row's factory answers nullptr, so counts->made stays 0.
    const bool started = c.setup == Setup::kNoCallback ? startReceiverListener([] { return nullptr; }) : start();
    few.reset();

    EXPECT_EQ(started, c.started);
    EXPECT_EQ(isReceiverListenerActive(), c.started);
    EXPECT_EQ(counts->made, c.channelsMade);
    EXPECT_EQ(counts->releases, c.started ? 0 : c.channelsMade) << "a failed start keeps no channel";
    EXPECT_EQ(hidOpenOptionsSeen(), c.opens);
    EXPECT_EQ(inputMonitoringRequestCount(), 0);
    if (!c.started) {
      EXPECT_EQ(openHidManagerCount(), 0u) << "a failed start keeps no manager open";
    }
    stopReceiverListener();
    resetHid();
    setInputMonitoringAccess(HidAccessType::kGranted);
  }
}

// The child answers "no filter" when refuseNewThreads cannot be set up, which fails the
// comparison. Otherwise "0 0 1 1 0" means the start failed, nothing is active, one channel was
// made and released, and no manager is left open.
TEST_F(ReceiverListenerTest, AStartWithoutAThreadAnswersFalseAndKeepsNoChannel) {
  attachHidDevice(receiverProperties());
  // In a process of its own: a process cannot have threads back.
  korvo::testing::ForkedProcess child([this](const std::string&) {
    if (!korvo::testing::refuseNewThreads()) return std::string("no filter");
    const bool started = start();
    return std::to_string(started) + " " + std::to_string(isReceiverListenerActive()) + " " +
           std::to_string(counts->made) + " " + std::to_string(counts->releases) + " " +
           std::to_string(openHidManagerCount());
  });
  ASSERT_TRUE(child.started());
  EXPECT_EQ(child.ask("start"), "0 0 1 1 0") << "started, active, channels made, released, managers open";
}

// A second start while the listener runs answers true but never uses its factory, and a press
// still reaches only the first callback.
TEST_F(ReceiverListenerTest, AStartWhileRunningKeepsTheFirstCallback) {
  const HidDeviceId receiver = attachHidDevice(receiverProperties());
  ASSERT_TRUE(start());
  const auto second = std::make_shared<ChannelCounts>();
  EXPECT_TRUE(startReceiverListener(countingFactory(second)));
  EXPECT_EQ(second->made, 0);
  press(receiver, 1);
  EXPECT_EQ(counts->calls, 1);
  EXPECT_EQ(second->calls, 0);
}

// The counting channel records the name of the thread that called it, so the press must arrive on
// the listener's own thread, not the test thread.
TEST_F(ReceiverListenerTest, PressesAreCalledFromTheNamedListenerThread) {
  const HidDeviceId receiver = attachHidDevice(receiverProperties());
  ASSERT_TRUE(start());
  press(receiver, 1);
  EXPECT_EQ(counts->callerThreadName(), "korvo.loop.dji-");  // Linux keeps 15 bytes of the name
}

// Stopping before any start and stopping twice both do nothing. After a real start, two stops
// release the channel once, and a later receiver value calls nothing.
TEST_F(ReceiverListenerTest, StopIsHarmlessTwiceAndBeforeAnyStart) {
  stopReceiverListener();
  stopReceiverListener();
  EXPECT_FALSE(isReceiverListenerActive());
  const HidDeviceId receiver = attachHidDevice(receiverProperties());
  ASSERT_TRUE(start());
  stopReceiverListener();
  stopReceiverListener();
  EXPECT_EQ(counts->releases, 1);
  EXPECT_FALSE(isReceiverListenerActive());
  ASSERT_TRUE(pushHidValue(receiver, 12, 233, 1));
  flushHidDeliveries();
  EXPECT_EQ(counts->calls, 0);
}

// Twenty rounds show that each start seizes through exactly one manager and each stop closes it,
// so neither seized nor open managers pile up.
TEST_F(ReceiverListenerTest, EveryStopLeavesTheReceiverUnseized) {
  attachHidDevice(receiverProperties());
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(start()) << round;
    EXPECT_EQ(seizingHidManagerCount(), 1u);
    stopReceiverListener();
    EXPECT_EQ(seizingHidManagerCount(), 0u) << round;
    EXPECT_EQ(openHidManagerCount(), 0u) << round;
  }
}

// With the open hanging, start waits and then answers false, releasing its channel. A later start
// succeeds. When the first thread's open finally succeeds, that late thread must close its own
// manager and leave the newer listener in place, and only the newer listener's callback gets the
// press.
TEST_F(ReceiverListenerTest, AHangingOpenGivesFalseAfterAboutTwoSecondsAndCannotDisturbALaterStart) {
  const HidDeviceId receiver = attachHidDevice(receiverProperties());
  setHidOpenOutcome(HidOpenOutcome::kHang);
  const auto began = steady_clock::now();
  EXPECT_FALSE(start());
  const auto took = steady_clock::now() - began;
  // The start waited for the thread rather than giving up at once; how much longer it
  // took is the machine's business, not something a shared runner can assert.
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  EXPECT_EQ(counts->releases, 1);
  EXPECT_FALSE(isReceiverListenerActive());
  ASSERT_EQ(hangingHidOpenCount(), 1u);

  setHidOpenOutcome(HidOpenOutcome::kSucceed);
  const auto later = std::make_shared<ChannelCounts>();
  ASSERT_TRUE(startReceiverListener(countingFactory(later)));
  // The first thread's open now succeeds, seizing, long after its start gave up.
  releaseHangingHidOpens(platform::kHidSuccess);
  // Its open returns seizing in one step: once none hangs, two are seized
  // until the late thread has closed its manager.
  ASSERT_TRUE(eventually([] { return hangingHidOpenCount() == 0; }));
  ASSERT_TRUE(eventually([] { return seizingHidManagerCount() == 1; })) << "the late thread closes its manager";

  EXPECT_TRUE(isReceiverListenerActive());
  press(receiver, 1);
  EXPECT_EQ(later->calls, 1);
  EXPECT_EQ(counts->calls, 0);
  stopReceiverListener();
  EXPECT_EQ(seizingHidManagerCount(), 0u);
}

// A stop issued while a start hangs waits for that start to answer false. When the hung open later
// succeeds, the late thread must close its manager, leaving none open and the listener inactive.
TEST_F(ReceiverListenerTest, AStopBeforeTheThreadHasOpenedLeavesNothingSeized) {
  attachHidDevice(receiverProperties());
  setHidOpenOutcome(HidOpenOutcome::kHang);
  // The start runs on its own thread because it blocks while the open hangs.
  std::thread starter([this] { EXPECT_FALSE(start()); });
  ASSERT_TRUE(eventually([] { return hangingHidOpenCount() == 1; }));
  stopReceiverListener();  // waits for the start in progress, then stops
  starter.join();
  releaseHangingHidOpens(platform::kHidSuccess);
  // Its open returns opening in one step: once none hangs, the count is the
  // late thread's own until it has closed its manager.
  ASSERT_TRUE(eventually([] { return hangingHidOpenCount() == 0; }));
  EXPECT_TRUE(eventually([] { return openHidManagerCount() == 0; }));
  EXPECT_FALSE(isReceiverListenerActive());
}

// hasConnectedPressport first looks at the devices visible without opening, and a receiver there
// gives true with no open at all. Otherwise it opens with options 0, not the exclusive 1, and
// looks again. A failed open gives false. Every path ends with no manager open.
TEST_F(ReceiverListenerTest, HasConnectedPressportOnItsPaths) {
  enum class Shown { kBeforeOpen, kAfterOpenOnly };
  const struct {
    const char* name;
    std::vector<HidProperties> devices;
    Shown shown;
    HidOpenOutcome open;
    bool answer;
    std::vector<std::uint32_t> opens;
  } cases[] = {
      {"a receiver seen at once", {receiverProperties()}, Shown::kBeforeOpen, HidOpenOutcome::kFail, true, {}},
      {"a receiver seen after opening", {receiverProperties()}, Shown::kAfterOpenOnly, HidOpenOutcome::kSucceed, true, {0}},
      {"the open fails", {receiverProperties()}, Shown::kAfterOpenOnly, HidOpenOutcome::kFail, false, {0}},
      {"only a keyboard", {keyboardProperties()}, Shown::kBeforeOpen, HidOpenOutcome::kSucceed, false, {0}},
      {"nothing at all", {}, Shown::kAfterOpenOnly, HidOpenOutcome::kSucceed, false, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& properties : c.devices) attachHidDevice(properties);
    setHidDevicesVisibleBeforeOpen(c.shown == Shown::kBeforeOpen);
    setHidOpenOutcome(c.open);
    EXPECT_EQ(hasConnectedPressport(), c.answer);
    EXPECT_EQ(hidOpenOptionsSeen(), c.opens);
    EXPECT_EQ(openHidManagerCount(), 0u);
    resetHid();
  }
}

// While the listener holds the receiver seized, the check still finds it and the listener keeps
// running. A device with the receiver's properties but Built-In set to 1 does not count, so once
// the real receiver is gone the answer is false.
TEST_F(ReceiverListenerTest, HasConnectedPressportAnswersWhileTheListenerHoldsTheReceiver) {
  const HidDeviceId candidate = attachHidDevice(receiverProperties());
  ASSERT_TRUE(start());
  EXPECT_TRUE(hasConnectedPressport());
  EXPECT_TRUE(isReceiverListenerActive());
  ASSERT_TRUE(detachHidDevice(candidate));
  HidProperties builtIn = receiverProperties();
  builtIn["Built-In"] = std::int64_t{1};
  attachHidDevice(builtIn);
  EXPECT_FALSE(hasConnectedPressport());
}

}  // namespace
}  // namespace korvo::pressport
