/*
 * Checks the table behind the four modifier pairs and its parser. For each key, pairOf must give
 * its raw name, both key codes, its flag and the mask of the other modifiers, and the raw name
 * must parse back to that key. Any other text must parse to no pair.
 */
#include "apps/desktop/native/peekalShortcutMonitor/modifier_pair_key.h"

#include <gtest/gtest.h>

namespace korvo::chordwatch {
namespace {

// In every row, "others" is the OR of the other three rows' flags, never the row's own flag. For
// example, for Command: 0x080000 | 0x020000 | 0x040000 = 0x0E0000.
TEST(ModifierPairKey, TheFourPairsWithTheirCodesAndBits) {
  const struct {
    ModifierPairKey key;
    const char* raw;
    std::uint16_t left;
    std::uint16_t right;
    std::uint64_t flag;
    std::uint64_t others;
  } cases[] = {
      {ModifierPairKey::bothCommand, "CommandBothSides", 55, 54, 0x100000, 0x0E0000},
      {ModifierPairKey::bothOption, "OptionBothSides", 58, 61, 0x080000, 0x160000},
      {ModifierPairKey::bothShift, "ShiftBothSides", 56, 60, 0x020000, 0x1C0000},
      {ModifierPairKey::bothControl, "ControlBothSides", 59, 62, 0x040000, 0x1A0000},
  };
  for (const auto& c : cases) {
    const ModifierPair& pair = pairOf(c.key);
    EXPECT_EQ(pair.rawValue, c.raw);
    EXPECT_EQ(pair.leftKeyCode, c.left) << c.raw;
    EXPECT_EQ(pair.rightKeyCode, c.right) << c.raw;
    EXPECT_EQ(pair.keyFlag, c.flag) << c.raw;
    EXPECT_EQ(pair.otherModifierMask, c.others) << c.raw;
    // Round trip: the raw name read from the table must lead back to the same key.
    EXPECT_EQ(modifierPairKeyFromRawValue(c.raw), c.key);
  }
}

TEST(ModifierPairKey, OnlyTheExactRawValueNamesAPair) {
  // The match is exact. A change of case, a leading or trailing space, a prefix, the empty string
  // and the enum member's own name are all rejected.
  for (const char* text : {"commandbothsides", "CommandBothSides ", " CommandBothSides", "Command", "", "bothCommand"}) {
    EXPECT_EQ(modifierPairKeyFromRawValue(text), std::nullopt) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace korvo::chordwatch
