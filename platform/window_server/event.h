// One input event as the desktop reports it: its type, the modifier flags, the
// key code, where it happened and when. Shared by mouse handling, gestures,
// event taps and global monitors; a plain value, any thread.
#pragma once

#include <cstdint>

#include "platform/geometry/geometry.h"

namespace korvo::platform {

// The platform's numbering; an event mask is 1 << type for each type it takes.
enum class EventType : std::uint32_t {
  kLeftMouseDown = 1,
  kLeftMouseUp = 2,
  kRightMouseDown = 3,
  kRightMouseUp = 4,
  kMouseMoved = 5,
  kLeftMouseDragged = 6,
  kRightMouseDragged = 7,
  kMouseEntered = 8,
  kMouseExited = 9,
  kKeyDown = 10,
  kKeyUp = 11,
  kFlagsChanged = 12,
  kSystemDefined = 14,
  kOtherMouseDown = 25,
  kOtherMouseUp = 26,
  // Notices an event tap receives instead of an event when the system has
  // disabled it; never in an event mask.
  kTapDisabledByTimeout = 0xFFFFFFFE,
  kTapDisabledByUserInput = 0xFFFFFFFF,
};

constexpr std::uint64_t eventMaskOf(EventType type) {
  const auto bit = static_cast<std::uint32_t>(type);
  return bit < 64 ? std::uint64_t{1} << bit : 0;
}

// Device-independent modifier flags, in the platform's bits.
namespace modifier_flags {
inline constexpr std::uint64_t kCapsLock = 1u << 16;
inline constexpr std::uint64_t kShift = 1u << 17;
inline constexpr std::uint64_t kControl = 1u << 18;
inline constexpr std::uint64_t kOption = 1u << 19;
inline constexpr std::uint64_t kCommand = 1u << 20;
inline constexpr std::uint64_t kNumericPad = 1u << 21;
inline constexpr std::uint64_t kHelp = 1u << 22;
inline constexpr std::uint64_t kFunction = 1u << 23;
}  // namespace modifier_flags

struct Event {
  EventType type = EventType::kMouseMoved;
  std::uint64_t modifierFlags = 0;  // device-independent bits above, and device bits below 16
  std::uint16_t keyCode = 0;        // keyboard events only
  // In the coordinates of the event's window (bottom-left origin), or of the
  // screen when the event belongs to no window (windowNumber 0).
  Point location;
  std::int64_t windowNumber = 0;
  double timestamp = 0;  // media time, seconds
};

}  // namespace korvo::platform
