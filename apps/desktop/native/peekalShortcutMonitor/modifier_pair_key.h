// The chords chordwatch watches: the left and the right key of one modifier,
// named by the --key values, with the key codes and flag bits that tell them
// apart. Pure values; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvo::chordwatch {

enum class ModifierPairKey { bothCommand, bothOption, bothShift, bothControl };

inline constexpr std::array<ModifierPairKey, 4> kModifierPairKeys = {
    ModifierPairKey::bothCommand, ModifierPairKey::bothOption, ModifierPairKey::bothShift,
    ModifierPairKey::bothControl};

struct ModifierPair {
  std::string_view rawValue;  // the --key value
  std::uint16_t leftKeyCode;
  std::uint16_t rightKeyCode;
  std::uint64_t keyFlag;
  // The other three of Shift, Control, Option and Command; Caps Lock,
  // Function, numeric-pad and help never count.
  std::uint64_t otherModifierMask;
};

const ModifierPair& pairOf(ModifierPairKey key);
inline std::string_view rawValue(ModifierPairKey key) { return pairOf(key).rawValue; }

// Exact, case-sensitive equality with a raw value; nothing for other text.
std::optional<ModifierPairKey> modifierPairKeyFromRawValue(std::string_view text);

}  // namespace korvo::chordwatch
