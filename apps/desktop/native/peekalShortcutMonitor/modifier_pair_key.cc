/*
 * Holds the four chords' table and finds a chord by its enum value or by its exact --key text.
 */
#include "apps/desktop/native/peekalShortcutMonitor/modifier_pair_key.h"

#include "platform/window_server/event.h"

namespace korvo::chordwatch {
namespace {

namespace flags = platform::modifier_flags;

// Rows follow the enum's order, because pairOf indexes this array by the enum's value; reordering
// only one of the two would mix chords up.
constexpr std::array<ModifierPair, 4> kPairs = {{
    {"CommandBothSides", 55, 54, flags::kCommand, flags::kShift | flags::kControl | flags::kOption},
    {"OptionBothSides", 58, 61, flags::kOption, flags::kShift | flags::kControl | flags::kCommand},
    {"ShiftBothSides", 56, 60, flags::kShift, flags::kControl | flags::kOption | flags::kCommand},
    {"ControlBothSides", 59, 62, flags::kControl, flags::kShift | flags::kOption | flags::kCommand},
}};

}  // namespace

const ModifierPair& pairOf(ModifierPairKey key) { return kPairs[static_cast<std::size_t>(key)]; }

// Scans the four keys in order and answers the first whose raw value equals the text.
std::optional<ModifierPairKey> modifierPairKeyFromRawValue(std::string_view text) {
  for (ModifierPairKey key : kModifierPairKeys) {
    if (rawValue(key) == text) return key;
  }
  return std::nullopt;
}

}  // namespace korvo::chordwatch
