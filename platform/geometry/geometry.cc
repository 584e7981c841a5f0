/*
 * Implements the rectangle arithmetic on plain doubles without normalising: a negative width or
 * height is kept as given and flows into the edges as is, and NaN or infinite members pass through
 * unchecked.
 */
#include "platform/geometry/geometry.h"

#include <algorithm>
#include <cmath>

namespace korvo::platform {

double Point::length() const { return std::hypot(x, y); }

bool Point::isFinite() const { return std::isfinite(x) && std::isfinite(y); }

bool Size::isFinite() const { return std::isfinite(width) && std::isfinite(height); }

Rect Rect::insetBy(double dx, double dy) const {
  // Example: (0, 0, 28, 28) inset by 6 gives (6, 6, 16, 16); the width and height lose twice the
  // amount and can go negative.
  return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
}

Rect Rect::offsetBy(double dx, double dy) const {
  return {origin.x + dx, origin.y + dy, size.width, size.height};
}

Rect Rect::unionWith(const Rect& other) const {
  const double x = std::min(minX(), other.minX());
  const double y = std::min(minY(), other.minY());
  // Works from edges, not areas, so a zero-sized rectangle at (-5, 50) still stretches the result
  // to x -5 and top 50.
  return {x, y, std::max(maxX(), other.maxX()) - x, std::max(maxY(), other.maxY()) - y};
}

Rect Rect::intersection(const Rect& other) const {
  const double x = std::max(minX(), other.minX());
  const double y = std::max(minY(), other.minY());
  const double right = std::min(maxX(), other.maxX());
  const double top = std::min(maxY(), other.maxY());
  // Written as a negated test so NaN edges also give the zero rectangle; touching rectangles have
  // right equal to x and give it too.
  if (!(right > x && top > y)) return {};
  return {x, y, right - x, top - y};
}

bool Rect::contains(Point p) const {
  // Half-open on both axes; any comparison with NaN is false, so a NaN point is never inside.
  return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

}  // namespace korvo::platform
