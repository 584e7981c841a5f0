/*
 * Checks the rectangle rules the desktop code leans on: half-open containment, unions that count
 * rectangles without area, zero intersections for disjoint or touching rectangles, insets in both
 * directions and finiteness of every member. Failures print through the geometry printers.
 */
#include "platform/geometry/geometry.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/geometry/testing/geometry_printing.h"

namespace korvo::platform {
namespace {

TEST(Rect, ContainsItsLowerEdgesButNotItsUpperEdges) {
  const Rect r(10, 20, 30, 40);
  // Each case pairs a point with whether it lies inside r, whose edges are x 10 to 40 and y 20 to
  // 60.
  const struct {
    Point p;
    bool inside;
  } cases[] = {
      {{10, 20}, true},     {{39.999, 59.999}, true}, {{40, 30}, false},
      {{20, 60}, false},    {{9.999, 30}, false},     {{20, 19.999}, false},
      {{25, 40}, true},
  };
  // The point is streamed so a failure names which case broke.
  for (const auto& c : cases) EXPECT_EQ(r.contains(c.p), c.inside) << c.p.x << "," << c.p.y;
  // A zero width leaves no x with x >= 0 and x < 0, so even the origin edge is outside.
  EXPECT_FALSE(Rect(0, 0, 0, 10).contains({0, 5}));
  EXPECT_FALSE(r.contains({std::numeric_limits<double>::quiet_NaN(), 30}));
}

TEST(Rect, UnionIsTheBoundingBoxEvenOfRectanglesWithoutArea) {
  // Edges: x min(0, 20) = 0, y min(0, 30) = 0, width max(10, 25) - 0 = 25, height max(10, 35) - 0
  // = 35.
  EXPECT_EQ(Rect(0, 0, 10, 10).unionWith(Rect(20, 30, 5, 5)), Rect(0, 0, 25, 35));
  // A point-like rectangle still stretches the union: a stack of one card sized zero counts.
  EXPECT_EQ(Rect(0, 0, 10, 10).unionWith(Rect(-5, 50, 0, 0)), Rect(-5, 0, 15, 50));
}

TEST(Rect, IntersectionOfDisjointOrTouchingRectanglesIsZero) {
  EXPECT_EQ(Rect(0, 0, 10, 10).intersection(Rect(5, 5, 10, 10)), Rect(5, 5, 5, 5));
  // Touching at x 10: right is min(10, 20) = 10, which is not greater than x 10, so the answer is
  // zero.
  EXPECT_EQ(Rect(0, 0, 10, 10).intersection(Rect(10, 0, 10, 10)), Rect());
  EXPECT_EQ(Rect(0, 0, 10, 10).intersection(Rect(30, 30, 1, 1)), Rect());
}

TEST(Rect, InsetShrinksBothSidesAndNegativeInsetGrows) {
  EXPECT_EQ(Rect(0, 0, 28, 28).insetBy(6, 6), Rect(6, 6, 16, 16));
  // Each side grows by 20: origin 100 - 20 = 80, width 50 + 40 = 90, height 40 + 40 = 80.
  EXPECT_EQ(Rect(100, 100, 50, 40).insetBy(-20, -20), Rect(80, 80, 90, 80));
  EXPECT_EQ(Rect(1, 2, 3, 4).offsetBy(-1, 3), Rect(0, 5, 3, 4));
}

TEST(Geometry, FinitenessCoversEveryMember) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(Rect(1, 2, 3, 4).isFinite());
  EXPECT_FALSE(Rect(nan, 2, 3, 4).isFinite());
  EXPECT_FALSE(Rect(1, -inf, 3, 4).isFinite());
  EXPECT_FALSE(Rect(1, 2, inf, 4).isFinite());
  EXPECT_FALSE(Rect(1, 2, 3, nan).isFinite());
  // A 3-4-5 triangle.
  EXPECT_DOUBLE_EQ((Point{3, 4}).length(), 5);
}

}  // namespace
}  // namespace korvo::platform
