// The flags the simulated keyboard reports are those of the keys held: the
// device-independent bit of a modifier stays while either side is down, and
// each side carries its own device bit.
#include "platform/window_server/testing/simulated_keyboard.h"

#include <gtest/gtest.h>

namespace korvo::platform::testing {
namespace {

namespace flags = modifier_flags;

// Checks the events a SimulatedKeyboard returns for presses, releases and clicks: their type, key
// code and modifier flags. The keyboard keeps the held keys and the caps-lock latch between calls,
// so each test starts from a fresh instance and its expected flags follow from the calls before
// them. release returns an empty optional when no event is due, and keyNamed maps an enumerator's
// spelling to its Key.
TEST(SimulatedKeyboard, BothSidesOfAModifierKeepItsFlagUntilTheLastIsReleased) {
  SimulatedKeyboard keyboard;
  const Event left = keyboard.press(Key::kCommandLeft);
  EXPECT_EQ(left.type, EventType::kFlagsChanged);
  EXPECT_EQ(left.keyCode, 55);
  EXPECT_EQ(left.modifierFlags, 0x100108u);

  const Event right = keyboard.press(Key::kCommandRight);
  EXPECT_EQ(right.keyCode, 54);
  // The left press's 0x8 and the right's 0x10 are now both set; the table test pairs these bits
  // with each Command key.
  EXPECT_EQ(right.modifierFlags, 0x100118u);

  const auto leftUp = keyboard.release(Key::kCommandLeft);
  ASSERT_TRUE(leftUp);
  // Only the left side's 0x8 goes; the Command bit stays while the right side is down.
  EXPECT_EQ(leftUp->modifierFlags, 0x100110u);
  const auto rightUp = keyboard.release(Key::kCommandRight);
  ASSERT_TRUE(rightUp);
  // With nothing held, only 0x100 is left, the bit every case in the next test also expects.
  EXPECT_EQ(rightUp->modifierFlags, 0x100u);
}

TEST(SimulatedKeyboard, EachModifierSetsItsOwnBits) {
  const struct {
    Key key;
    std::uint64_t flags;
  } cases[] = {
      {Key::kControlLeft, flags::kControl | 0x1},   {Key::kControlRight, flags::kControl | 0x2000},
      {Key::kShiftLeft, flags::kShift | 0x2},       {Key::kShiftRight, flags::kShift | 0x4},
      {Key::kOptionLeft, flags::kOption | 0x20},    {Key::kOptionRight, flags::kOption | 0x40},
      {Key::kCommandLeft, flags::kCommand | 0x8},   {Key::kCommandRight, flags::kCommand | 0x10},
      {Key::kFunction, flags::kFunction},
  };
  for (const auto& c : cases) {
    // Each case gets its own keyboard, so no earlier key's bits carry over.
    SimulatedKeyboard keyboard;
    const Event event = keyboard.press(c.key);
    EXPECT_EQ(event.type, EventType::kFlagsChanged);
    EXPECT_EQ(event.modifierFlags, c.flags | 0x100) << static_cast<int>(c.key);
  }
}

TEST(SimulatedKeyboard, CapsLockTogglesOnEachPressAndReportsNoRelease) {
  SimulatedKeyboard keyboard;
  EXPECT_EQ(keyboard.press(Key::kCapsLock).modifierFlags & flags::kCapsLock, flags::kCapsLock);
  EXPECT_FALSE(keyboard.release(Key::kCapsLock));
  // The latch outlives the press, so a later ordinary key still carries the flag.
  EXPECT_EQ(keyboard.press(Key::kA).modifierFlags & flags::kCapsLock, flags::kCapsLock);
  EXPECT_EQ(keyboard.press(Key::kCapsLock).modifierFlags & flags::kCapsLock, 0u);
}

TEST(SimulatedKeyboard, OtherKeysGoDownAndUpWithTheFlagsHeld) {
  SimulatedKeyboard keyboard;
  keyboard.press(Key::kShiftLeft);
  const Event down = keyboard.press(Key::kA);
  EXPECT_EQ(down.type, EventType::kKeyDown);
  EXPECT_EQ(down.keyCode, 0);
  EXPECT_EQ(down.modifierFlags, 0x20102u);
  const auto up = keyboard.release(Key::kA);
  ASSERT_TRUE(up);
  EXPECT_EQ(up->type, EventType::kKeyUp);
  EXPECT_FALSE(keyboard.release(Key::kA));  // not down any more
  // Shift is still held, so the click reports the same flags as the key event.
  EXPECT_EQ(keyboard.click(EventType::kRightMouseDown).modifierFlags, 0x20102u);
}

TEST(SimulatedKeyboard, KeysAreNamedAsTheirEnumerators) {
  EXPECT_EQ(keyNamed("CommandLeft"), Key::kCommandLeft);
  EXPECT_EQ(keyNamed("Globe"), Key::kGlobe);
  EXPECT_EQ(keyNamed("commandleft"), std::nullopt);
  EXPECT_EQ(keyNamed(""), std::nullopt);
}

}  // namespace
}  // namespace korvo::platform::testing
