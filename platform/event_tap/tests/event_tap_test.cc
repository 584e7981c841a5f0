// The event-tap stand-in as a tap's owner sees it: events of its mask on its
// loop, swallowed or passed on down the chain, notices when the system
// disables it, and nothing once it is disabled, invalidated or sourceless.
#include "platform/event_tap/event_tap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/event_tap/testing/event_tap_testing.h"
#include "platform/window_server/testing/simulated_keyboard.h"

namespace korvo::platform {
namespace {

using testing::Key;

// A tap's mask is the bitwise OR of one bit per event type; this one holds key down and key up
// only, so flag changes never reach the tap.
constexpr std::uint64_t kKeyMask =
    eventMaskOf(EventType::kKeyDown) | eventMaskOf(EventType::kKeyUp);

class EventTapTest : public ::testing::Test {
 protected:
  // Claimed before any tap exists, since makeTap puts each tap's source on this loop and through()
  // pumps it on the test thread.
  EventTapTest() { loop.claimCurrentThread(); }
  // Clears the downstream events and the refused setting so neither leaks into the next test; the
  // taps are locals of the test body and are gone by now.
  ~EventTapTest() override { testing::resetEventTaps(); }

  // A tap on `loop` that logs what it sees under `name` and swallows key A.
  std::shared_ptr<EventTap> makeTap(const std::string& name, std::uint64_t mask,
                                    EventTapPlacement placement = EventTapPlacement::kHeadInsert,
                                    EventTapOptions options = EventTapOptions::kDefault) {
    auto tap = EventTap::create(EventTapLocation::kHid, placement, options, mask,
                                [this, name](EventType type, const Event& event) {
                                  // Logs the type as an unsigned number so tests can compare plain
                                  // strings such as "head:10".
                                  seen.push_back(name + ":" + std::to_string(static_cast<std::uint32_t>(type)));
                                  // Only key A is swallowed and every other key passes, so a
                                  // missing A downstream shows that some serving tap swallowed it.
                                  return event.keyCode == static_cast<std::uint16_t>(Key::kA)
                                             ? TapVerdict::kSwallow
                                             : TapVerdict::kPass;
                                });
    // A refused create answers null, and then no source is made; the null is returned for the test
    // to check.
    if (tap) tap->createRunLoopSource()->addToRunLoop(loop, RunLoopMode::kCommon);
    return tap;
  }

  // Posts `event`, serves the loop, and answers the key codes that came downstream.
  std::vector<int> through(const Event& event) {
    testing::postInputEvent(event);
    // No test here makes more than three taps, so four pumps leave one to spare.
    for (int hop = 0; hop < 4; ++hop) loop.pump();  // one per tap on the way
    std::vector<int> codes;
    // Only key codes are kept, which is enough to tell which presses got through.
    for (const Event& passed : testing::takeDownstreamEvents()) codes.push_back(passed.keyCode);
    return codes;
  }

  RunLoop loop;
  testing::SimulatedKeyboard keyboard;
  std::vector<std::string> seen;
};

TEST_F(EventTapTest, ATapSeesTheTypesOfItsMaskAndMaySwallowThem) {
  auto tap = makeTap("t", kKeyMask);
  ASSERT_TRUE(tap);
  EXPECT_EQ(through(keyboard.press(Key::kA)), std::vector<int>{});
  EXPECT_EQ(through(keyboard.press(Key::kS)), std::vector<int>{1});
  // The tap is never called for this press, which is why `seen` below holds two entries, for A and
  // S.
  EXPECT_EQ(through(keyboard.press(Key::kShiftLeft)), std::vector<int>{56}) << "flags not in the mask";
  EXPECT_EQ(seen, (std::vector<std::string>{"t:10", "t:10"}));
}

TEST_F(EventTapTest, TapsServeInChainOrderAndASwallowEndsTheWay) {
  auto tail = makeTap("tail", kKeyMask, EventTapPlacement::kTailAppend);
  auto head = makeTap("head", kKeyMask, EventTapPlacement::kHeadInsert);
  auto listener = makeTap("listener", kKeyMask, EventTapPlacement::kTailAppend, EventTapOptions::kListenOnly);
  EXPECT_EQ(through(keyboard.press(Key::kS)), std::vector<int>{1});
  // Ranks give the order: tail is appended first with rank 1, head is inserted with -1, listener
  // is appended with 2, so head, tail, listener.
  EXPECT_EQ(seen, (std::vector<std::string>{"head:10", "tail:10", "listener:10"}));
  seen.clear();
  EXPECT_EQ(through(keyboard.press(Key::kA)), std::vector<int>{});
  // Head swallows A, so neither later tap is called.
  EXPECT_EQ(seen, std::vector<std::string>{"head:10"});

  head->invalidate();
  tail->enable(false);
  seen.clear();
  // With head invalidated and tail disabled, only the listener serves; its swallow verdict is
  // ignored and A arrives downstream.
  EXPECT_EQ(through(keyboard.press(Key::kA)), std::vector<int>{0}) << "a listen-only tap cannot swallow";
  EXPECT_EQ(seen, std::vector<std::string>{"listener:10"});
}

TEST_F(EventTapTest, TheSystemDisablesATapWithANoticeAndItSeesNothingUntilReenabled) {
  auto tap = makeTap("t", kKeyMask);
  testing::disableEventTaps(EventType::kTapDisabledByTimeout);
  EXPECT_FALSE(tap->isEnabled());
  EXPECT_EQ(through(keyboard.press(Key::kA)), std::vector<int>{0});
  // The tap is told of the disabling through its own callback, with the notice type, and is not
  // called for the key.
  EXPECT_EQ(seen, std::vector<std::string>{"t:4294967294"});
  tap->enable(true);
  // Once enabled again the tap serves and swallows A.
  EXPECT_EQ(through(keyboard.press(Key::kA)), std::vector<int>{});
}

TEST_F(EventTapTest, ATapWithoutItsSourceOnALoopSeesNothing) {
  // This callback swallows everything, so any A that comes downstream shows the tap was skipped.
  auto tap = EventTap::create(EventTapLocation::kHid, EventTapPlacement::kHeadInsert,
                              EventTapOptions::kDefault, kKeyMask,
                              [](EventType, const Event&) { return TapVerdict::kSwallow; });
  auto source = tap->createRunLoopSource();
  source->addToRunLoop(loop, RunLoopMode::kCommon);
  // Added then removed, so the tap has no source on any loop.
  source->removeFromRunLoop(loop, RunLoopMode::kCommon);
  EXPECT_EQ(through(keyboard.press(Key::kA)), std::vector<int>{0});
}

TEST_F(EventTapTest, ARefusedTapIsNothingAndTheRecordsShowTheLiveOnes) {
  testing::setEventTapsRefused(true);
  // makeTap answers null because create answered null while refusal was set.
  EXPECT_FALSE(makeTap("refused", kKeyMask));
  testing::setEventTapsRefused(false);
  auto tap = makeTap("t", 0x5C00);
  const auto records = testing::liveEventTaps();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].location, EventTapLocation::kHid);
  EXPECT_EQ(records[0].placement, EventTapPlacement::kHeadInsert);
  EXPECT_EQ(records[0].options, EventTapOptions::kDefault);
  EXPECT_EQ(records[0].mask, 0x5C00u);
  // The record points at the loop the source was added to, with its mode.
  EXPECT_EQ(records[0].loop, &loop);
  EXPECT_EQ(records[0].mode, RunLoopMode::kCommon);
  // Dropping the test's owner leaves nothing in the records, since the chain holds its taps only
  // weakly.
  tap.reset();
  EXPECT_TRUE(testing::liveEventTaps().empty());
}

}  // namespace
}  // namespace korvo::platform
