// Test-only: a keyboard and mouse that a test plays key by key. It keeps which
// keys are down and makes the events the desktop would report for each
// change, with the modifier flags worked out from the keys held (the
// device-dependent bits of each side included) and Caps Lock toggling, so
// that tests never write flags by hand. Any thread, one owner at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

#include "platform/window_server/event.h"

namespace korvo::platform::testing {

// Virtual key codes of the keys the tests play.
enum class Key : std::uint16_t {
  kA = 0,
  kS = 1,
  kReturn = 36,
  kSpace = 49,
  kCommandRight = 54,
  kCommandLeft = 55,
  kShiftLeft = 56,
  kCapsLock = 57,
  kOptionLeft = 58,
  kControlLeft = 59,
  kShiftRight = 60,
  kOptionRight = 61,
  kControlRight = 62,
  kFunction = 63,
  kGlobe = 179,
};

// "CommandLeft", "ShiftRight", "Function", "A", ...: the enumerator's name
// without its k. Nothing for any other text.
std::optional<Key> keyNamed(std::string_view name);

class SimulatedKeyboard {
 public:
  // A modifier (and Caps Lock) gives a flags-changed event, any other key a
  // key-down, repeated while it is held.
  Event press(Key key);
  // A modifier gives a flags-changed event, any other key a key-up; Caps Lock
  // reports nothing on release, and a key that is not down neither.
  std::optional<Event> release(Key key);
  // A mouse-down of kLeftMouseDown, kRightMouseDown or kOtherMouseDown with
  // the flags of the keys held.
  Event click(EventType mouseDown) const;

  std::uint64_t flags() const;

 private:
  Event keyEvent(EventType type, Key key) const;

  std::set<Key> down_;
  bool capsLock_ = false;
};

}  // namespace korvo::platform::testing
