// A shape to fill, stroke or cast a shadow with. The only shape the desktop
// code draws is a rectangle with rounded corners, so that is all a path holds.
// Plain value; any thread.
#pragma once

#include "platform/geometry/geometry.h"

namespace korvo::platform {

struct Path {
  Rect rect;
  double cornerWidth = 0;   // radius along x; 0 gives square corners
  double cornerHeight = 0;  // radius along y

  friend bool operator==(const Path&, const Path&) = default;

  static constexpr Path roundedRect(Rect rect, double cornerWidth, double cornerHeight) {
    return {rect, cornerWidth, cornerHeight};
  }
};

}  // namespace korvo::platform
