// Points, sizes and rectangles in points, with the desktop's conventions: the
// origin at the bottom left, y growing upward. Plain values used by the window
// server, the layer tree and the presentation host; any thread.
#pragma once

namespace korvo::platform {

struct Point {
  double x = 0;
  double y = 0;

  friend bool operator==(const Point&, const Point&) = default;
  friend Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
  friend Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
  friend Point operator*(Point a, double k) { return {a.x * k, a.y * k}; }

  // Euclidean length of the vector from the origin.
  double length() const;
  bool isFinite() const;
};

struct Size {
  double width = 0;
  double height = 0;

  friend bool operator==(const Size&, const Size&) = default;
  bool isFinite() const;
};

struct Rect {
  Point origin;
  Size size;

  constexpr Rect() = default;
  constexpr Rect(Point o, Size s) : origin(o), size(s) {}
  constexpr Rect(double x, double y, double width, double height)
      : origin{x, y}, size{width, height} {}

  friend bool operator==(const Rect&, const Rect&) = default;

  double minX() const { return origin.x; }
  double minY() const { return origin.y; }
  double maxX() const { return origin.x + size.width; }
  double maxY() const { return origin.y + size.height; }
  double midX() const { return origin.x + size.width * 0.5; }
  double midY() const { return origin.y + size.height * 0.5; }
  double width() const { return size.width; }
  double height() const { return size.height; }
  Point center() const { return {midX(), midY()}; }
  bool isFinite() const { return origin.isFinite() && size.isFinite(); }

  // Shrunk by dx on the left and the right and dy at the bottom and the top;
  // negative amounts grow it.
  Rect insetBy(double dx, double dy) const;
  Rect offsetBy(double dx, double dy) const;
  Rect withOrigin(Point o) const { return {o, size}; }
  // The smallest rectangle holding both, even when one has no area.
  Rect unionWith(const Rect& other) const;
  // The common part; the zero rectangle when they do not overlap.
  Rect intersection(const Rect& other) const;
  // The lower and left edges are inside, the upper and right edges outside,
  // so a point lies in exactly one of two rectangles that share an edge.
  bool contains(Point p) const;
};

}  // namespace korvo::platform
