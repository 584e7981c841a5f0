// The fn shortcut against the event-tap stand-in, served on the main loop:
// which events it swallows and when it calls, played on a simulated keyboard;
// its tap's placement; re-enabling after the system disabled it; and its
// start and stop cases.
#include "apps/desktop/native/pressport/fn_shortcut.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "apps/desktop/native/pressport/tests/counting_channel.h"
#include "platform/event_tap/testing/event_tap_testing.h"
#include "platform/runloop/run_loop.h"
#include "platform/window_server/testing/simulated_keyboard.h"

namespace korvo::pressport {
namespace {

using platform::Event;
using platform::EventType;
using platform::RunLoop;
using platform::testing::Key;

// One step a test plays, and whether the event it makes must reach the
// applications downstream.
struct Step {
  // A system-defined step carries no key; play builds its event from the keyboard's flags only, so
  // its key field is ignored.
  enum Kind { kPress, kRelease, kSystemDefined } kind;
  Key key = Key::kA;
  bool passes = true;
};

Step press(Key key, bool passes) { return {Step::kPress, key, passes}; }
Step release(Key key, bool passes) { return {Step::kRelease, key, passes}; }
Step systemDefined() { return {Step::kSystemDefined, Key::kA, true}; }

class FnShortcutTest : public ::testing::Test {
 protected:
  // The shortcut is served on the main loop and refused from other threads, so the test thread
  // claims that loop before any start.
  FnShortcutTest() { RunLoop::main().claimCurrentThread(); }
  ~FnShortcutTest() override {
    stopFnShortcut();
    platform::testing::resetEventTaps();
  }

  // Reads counts at the moment of the call, so a test that swaps counts before start gets fresh
  // numbers.
  bool start() { return startFnShortcut(countingFactory(counts)); }

  // Sends the step's event and serves the main loop; answers whether it came
  // out of the chain.
  bool play(const Step& step) {
    Event event;
    if (step.kind == Step::kPress) {
      event = keyboard.press(step.key);
    } else if (step.kind == Step::kRelease) {
      event = *keyboard.release(step.key);
    } else {
      // Only the type and the modifier flags are set, taken from the keys still held, so a held fn
      // shows up in this event.
      event.type = EventType::kSystemDefined;
      event.modifierFlags = keyboard.flags();
    }
    platform::testing::postInputEvent(event);
    // Pumping runs the tap for the posted event before the downstream queue is read, so each
    // step's answer is settled.
    RunLoop::main().pump();
    return !platform::testing::takeDownstreamEvents().empty();
  }

  platform::testing::SimulatedKeyboard keyboard;
  std::shared_ptr<ChannelCounts> counts = std::make_shared<ChannelCounts>();
};

// For example, in "fn with only a modifier still fires" the shift press and release pass while
// fn's press and release are swallowed, and the release makes the one call; in "fn while typing a
// letter" the letter makes fn's release pass with no call.
TEST_F(FnShortcutTest, TheFnEventTable) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    int calls;
  } cases[] = {
      {"fn alone, then the globe key twice",
       {press(Key::kFunction, false), release(Key::kFunction, false), press(Key::kGlobe, false),
        release(Key::kGlobe, false), press(Key::kGlobe, true), release(Key::kGlobe, true)},
       1},
      {"fn while typing a letter",
       {press(Key::kFunction, false), press(Key::kA, true), release(Key::kA, true), release(Key::kFunction, true)},
       0},
      {"fn with a system-defined event", {press(Key::kFunction, false), systemDefined(), release(Key::kFunction, true)}, 0},
      {"fn with only a modifier still fires",
       {press(Key::kFunction, false), press(Key::kShiftLeft, true), release(Key::kShiftLeft, true),
        release(Key::kFunction, false)},
       1},
      {"modifiers and keys without fn pass",
       {press(Key::kShiftLeft, true), press(Key::kA, true), release(Key::kA, true), release(Key::kShiftLeft, true),
        systemDefined()},
       0},
      {"the globe key alone passes", {press(Key::kGlobe, true), release(Key::kGlobe, true)}, 0},
      {"two taps call twice",
       {press(Key::kFunction, false), release(Key::kFunction, false), press(Key::kFunction, false),
        release(Key::kFunction, false)},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh counts and a fresh keyboard keep calls and held keys of one case out of the next.
    counts = std::make_shared<ChannelCounts>();
    keyboard = {};
    ASSERT_TRUE(start());
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_EQ(play(c.steps[i]), c.steps[i].passes) << "step " << i;
    }
    EXPECT_EQ(counts->calls, c.calls);
    // A start while running keeps the old channel, so each case stops to make the next start build
    // a new one.
    stopFnShortcut();
  }
}

TEST_F(FnShortcutTest, TheTapSitsAtTheHeadOfTheHidLevelOnTheMainLoopInTheCommonModes) {
  ASSERT_TRUE(start());
  EXPECT_TRUE(isFnShortcutActive());
  const auto taps = platform::testing::liveEventTaps();
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_EQ(taps[0].location, platform::EventTapLocation::kHid);
  EXPECT_EQ(taps[0].placement, platform::EventTapPlacement::kHeadInsert);
  EXPECT_EQ(taps[0].options, platform::EventTapOptions::kDefault);
  // Compared as the raw mask value the tap was created with.
  EXPECT_EQ(taps[0].mask, 0x5C00u);
  EXPECT_TRUE(taps[0].enabled);
  EXPECT_EQ(taps[0].loop, &RunLoop::main());
  EXPECT_EQ(taps[0].mode, platform::RunLoopMode::kCommon);
  stopFnShortcut();
  EXPECT_FALSE(isFnShortcutActive());
  EXPECT_TRUE(platform::testing::liveEventTaps().empty());
  // Stopping hands the channel back exactly once.
  EXPECT_EQ(counts->releases, 1);
}

TEST_F(FnShortcutTest, ATapTheSystemDisabledEnablesItselfAgain) {
  for (EventType notice : {EventType::kTapDisabledByTimeout, EventType::kTapDisabledByUserInput}) {
    ASSERT_TRUE(start());
    platform::testing::disableEventTaps(notice);
    EXPECT_FALSE(platform::testing::liveEventTaps()[0].enabled);
    // Pumping lets the shortcut see the disable notice and enable the tap again; the fn tap after
    // it is still swallowed and calls once.
    RunLoop::main().pump();
    EXPECT_TRUE(platform::testing::liveEventTaps()[0].enabled);
    EXPECT_FALSE(play(press(Key::kFunction, false)));
    EXPECT_FALSE(play(release(Key::kFunction, false)));
    EXPECT_EQ(counts->calls, 1);
    stopFnShortcut();
    counts = std::make_shared<ChannelCounts>();
  }
}

TEST_F(FnShortcutTest, StartAndStopCases) {
  ASSERT_TRUE(start());
  const auto second = std::make_shared<ChannelCounts>();
  // A start while running answers true without calling the new factory.
  EXPECT_TRUE(startFnShortcut(countingFactory(second)));
  EXPECT_EQ(second->made, 0) << "the first callback stays";
  stopFnShortcut();
  // The second stop finds nothing to release, so releases stays at one.
  stopFnShortcut();
  EXPECT_EQ(counts->releases, 1);

  // A factory that returns nothing makes start fail and leaves nothing running.
  EXPECT_FALSE(startFnShortcut([] { return nullptr; }));
  EXPECT_FALSE(isFnShortcutActive());

  platform::testing::setEventTapsRefused(true);
  counts = std::make_shared<ChannelCounts>();
  EXPECT_FALSE(start());
  // With taps refused, the factory is still called once and its channel is released again.
  EXPECT_EQ(counts->made, 1);
  EXPECT_EQ(counts->releases, 1) << "the channel goes back when the tap is refused";
  EXPECT_FALSE(isFnShortcutActive());
}

TEST_F(FnShortcutTest, ProcessFnEventsServesTheTapWhileTheCallerIsBusy) {
  ASSERT_TRUE(start());
  platform::testing::postInputEvent(keyboard.press(Key::kFunction));
  platform::testing::postInputEvent(*keyboard.release(Key::kFunction));
  // The events were posted without pumping; processFnEvents serves them itself, giving one call.
  processFnEvents();
  EXPECT_EQ(counts->calls, 1);
  stopFnShortcut();
  bool served = false;
  RunLoop::main().post([&] { served = true; });
  // Once stopped, processFnEvents runs nothing, so the posted task waits until the explicit pump.
  processFnEvents();
  EXPECT_FALSE(served) << "once stopped, it leaves the loop alone";
  RunLoop::main().pump();
  EXPECT_TRUE(served);
}

TEST_F(FnShortcutTest, AnotherThreadCanNeitherStartNorStopNorServeIt) {
  ASSERT_TRUE(start());
  std::thread other([&] {
    // From a thread other than the main one, start fails and the shortcut reads as inactive
    // although it runs.
    EXPECT_FALSE(startFnShortcut(countingFactory(std::make_shared<ChannelCounts>())));
    EXPECT_FALSE(isFnShortcutActive());
    stopFnShortcut();
    processFnEvents();
  });
  other.join();
  // The other thread's stop and processFnEvents left the main thread's shortcut running.
  EXPECT_TRUE(isFnShortcutActive());
}

}  // namespace
}  // namespace korvo::pressport
