// A region of a view where the window server reports the pointer entering,
// leaving and moving, as the options say. Owned by the view that installs it;
// main thread only.
#pragma once

#include <cstdint>

#include "platform/geometry/geometry.h"

namespace korvo::platform {

namespace tracking_options {
inline constexpr std::uint64_t kMouseEnteredAndExited = 0x01;
inline constexpr std::uint64_t kMouseMoved = 0x02;
inline constexpr std::uint64_t kActiveAlways = 0x80;
// The region is the view's visible rectangle, whatever `rect` says.
inline constexpr std::uint64_t kInVisibleRect = 0x200;
}  // namespace tracking_options

struct TrackingArea {
  Rect rect;  // in the owning view's coordinates
  std::uint64_t options = 0;

  friend bool operator==(const TrackingArea&, const TrackingArea&) = default;
};

}  // namespace korvo::platform
