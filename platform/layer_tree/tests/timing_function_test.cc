#include "platform/layer_tree/timing_function.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvo::platform {
namespace {

// The curve's point at parameter t, computed from the Bernstein form: an
// independent check of the solver, which works from the power form.
struct CurvePoint {
  double x, y;
};
CurvePoint bernstein(const TimingFunction& f, double t) {
  const double u = 1 - t;
  const double b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
  return {b1 * f.c1x() + b2 * f.c2x() + b3, b1 * f.c1y() + b2 * f.c2y() + b3};
}

TEST(TimingFunction, FollowsTheCurveAtEveryParameter) {
  const TimingFunction curves[] = {
      {0.215f, 0.61f, 0.355f, 1.0f},  // the card stack's easing
      TimingFunction::easeInEaseOut(),
      {0.9f, 0.0f, 0.1f, 1.0f},  // nearly flat in the middle: the slope vanishes
      {0.0f, 0.0f, 0.0f, 1.0f},
  };
  for (const auto& f : curves) {
    for (int i = 0; i <= 200; ++i) {
      const CurvePoint p = bernstein(f, i / 200.0);
      EXPECT_NEAR(f.valueAt(p.x), p.y, 1e-6) << "c1=(" << f.c1x() << "," << f.c1y() << ") t=" << i;
    }
  }
}

TEST(TimingFunction, LinearIsIdentityAndTheEndsAreFixed) {
  for (double x : {0.0, 0.1, 0.5, 0.77, 1.0}) EXPECT_NEAR(TimingFunction::linear().valueAt(x), x, 1e-9);
  const TimingFunction stack(0.215f, 0.61f, 0.355f, 1.0f);
  EXPECT_EQ(stack.valueAt(0), 0);
  EXPECT_EQ(stack.valueAt(1), 1);
  EXPECT_EQ(stack.valueAt(-0.5), 0);
  EXPECT_EQ(stack.valueAt(7), 1);
  EXPECT_EQ(stack.valueAt(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(TimingFunction, StackEasingRunsAheadOfLinearTime) {
  const TimingFunction stack(0.215f, 0.61f, 0.355f, 1.0f);
  double previous = 0;
  for (int i = 1; i < 100; ++i) {
    const double value = stack.valueAt(i / 100.0);
    EXPECT_GT(value, i / 100.0) << i;  // an ease-out
    EXPECT_GT(value, previous) << i;   // and strictly rising
    previous = value;
  }
}

}  // namespace
}  // namespace korvo::platform
