/*
 * Plays a keyboard for tests: the set of held keys and a Caps Lock toggle are its whole state, and
 * every event it makes carries flags() computed from them. press and release update that state
 * before building the event, so each event shows the flags after its own change. A modifier gives
 * a flags-changed event; any other key gives key-down or key-up.
 */
#include "platform/window_server/testing/simulated_keyboard.h"

#include <array>
#include <utility>

namespace korvo::platform::testing {
namespace {

namespace flags = modifier_flags;

// Set on every event the keyboard reports.
constexpr std::uint64_t kNonCoalesced = 0x100;

// Left and right keys of one kind share the device-independent flag but have separate device bits,
// so the event shows which side is held.
struct ModifierBits {
  Key key;
  std::uint64_t modifier;  // device-independent
  std::uint64_t device;    // this side only
};

// Function has no device bit, and Caps Lock is not listed: it is a toggle, which flags() adds
// apart from the held keys.
constexpr std::array<ModifierBits, 9> kModifiers = {{
    {Key::kControlLeft, flags::kControl, 0x1},
    {Key::kShiftLeft, flags::kShift, 0x2},
    {Key::kShiftRight, flags::kShift, 0x4},
    {Key::kCommandLeft, flags::kCommand, 0x8},
    {Key::kCommandRight, flags::kCommand, 0x10},
    {Key::kOptionLeft, flags::kOption, 0x20},
    {Key::kOptionRight, flags::kOption, 0x40},
    {Key::kControlRight, flags::kControl, 0x2000},
    {Key::kFunction, flags::kFunction, 0},
}};

// The lookup table for keyNamed; names match only exactly, case included.
constexpr std::array<std::pair<std::string_view, Key>, 15> kNames = {{
    {"A", Key::kA},
    {"S", Key::kS},
    {"Return", Key::kReturn},
    {"Space", Key::kSpace},
    {"CommandRight", Key::kCommandRight},
    {"CommandLeft", Key::kCommandLeft},
    {"ShiftLeft", Key::kShiftLeft},
    {"CapsLock", Key::kCapsLock},
    {"OptionLeft", Key::kOptionLeft},
    {"ControlLeft", Key::kControlLeft},
    {"ShiftRight", Key::kShiftRight},
    {"OptionRight", Key::kOptionRight},
    {"ControlRight", Key::kControlRight},
    {"Function", Key::kFunction},
    {"Globe", Key::kGlobe},
}};

// True for each key in kModifiers and for Caps Lock; kGlobe is not a modifier here, so it gives
// key-down and key-up events.
bool isModifier(Key key) {
  for (const ModifierBits& bits : kModifiers) {
    if (bits.key == key) return true;
  }
  return key == Key::kCapsLock;
}

}  // namespace

std::optional<Key> keyNamed(std::string_view name) {
  for (const auto& [keyName, key] : kNames) {
    if (keyName == name) return key;
  }
  return std::nullopt;
}

Event SimulatedKeyboard::press(Key key) {
  if (key == Key::kCapsLock) {
    // Caps Lock never goes into down_; each press flips the lock, so two presses turn it on and
    // then off.
    capsLock_ = !capsLock_;
    return keyEvent(EventType::kFlagsChanged, key);
  }
  // down_ is a set: pressing a key that is already held adds nothing but still reports another key
  // event.
  down_.insert(key);
  return keyEvent(isModifier(key) ? EventType::kFlagsChanged : EventType::kKeyDown, key);
}

std::optional<Event> SimulatedKeyboard::release(Key key) {
  // erase returns 0 for a key that is not held, so a stray release reports nothing.
  if (key == Key::kCapsLock || down_.erase(key) == 0) return std::nullopt;
  return keyEvent(isModifier(key) ? EventType::kFlagsChanged : EventType::kKeyUp, key);
}

Event SimulatedKeyboard::click(EventType mouseDown) const {
  // Location, window number and time keep their defaults for the test to set.
  Event event;
  event.type = mouseDown;
  event.modifierFlags = flags();
  return event;
}

std::uint64_t SimulatedKeyboard::flags() const {
  // Example: left Shift and right Command held give 0x100 | kShift | 0x2 | kCommand | 0x10, which
  // is 0x120112.
  std::uint64_t result = kNonCoalesced | (capsLock_ ? flags::kCapsLock : 0);
  for (const ModifierBits& bits : kModifiers) {
    // With both sides of one kind held, the shared flag is set once and both device bits are set.
    if (down_.contains(bits.key)) result |= bits.modifier | bits.device;
  }
  return result;
}

Event SimulatedKeyboard::keyEvent(EventType type, Key key) const {
  Event event;
  event.type = type;
  // The Key enumerator's value is the virtual key code.
  event.keyCode = static_cast<std::uint16_t>(key);
  event.modifierFlags = flags();
  return event;
}

}  // namespace korvo::platform::testing
