// How GoogleTest prints points, sizes and rectangles in failure messages, and a
// matcher for rectangles computed in floating point. Tests only.
#pragma once

#include <gmock/gmock.h>

#include <cmath>
#include <ostream>

#include "platform/geometry/geometry.h"

namespace korvo::platform {

inline void PrintTo(const Point& p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const Size& s, std::ostream* out) {
  *out << s.width << " x " << s.height;
}
inline void PrintTo(const Rect& r, std::ostream* out) {
  *out << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height
       << ")";
}

namespace testing {

// Every member of the rectangle within `tolerance` of `expected`'s.
MATCHER_P2(RectNear, expected, tolerance, "") {
  const Rect& r = arg;
  return std::abs(r.minX() - expected.minX()) <= tolerance &&
         std::abs(r.minY() - expected.minY()) <= tolerance &&
         std::abs(r.width() - expected.width()) <= tolerance &&
         std::abs(r.height() - expected.height()) <= tolerance;
}

}  // namespace testing
}  // namespace korvo::platform
