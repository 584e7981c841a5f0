// A card's flight after a drop: the closed-form spring in the card's own
// clock, checked against a numerical integration of the spring as the clock
// drives it, and the stagger of the cards behind the front one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "apps/desktop/native/pipdeck/korvo_pip_snap_trajectory.h"

namespace korvo::pipdeck {
namespace {

using platform::Point;

TEST(SnapTrajectory, DelaysGrowMoreSlowlyForEachCardFurtherBack) {
  const double expected[] = {0, 0.22, 0.352, 0.446286, 0.519619, 0.579619, 0.630388};
  for (std::size_t m = 0; m < std::size(expected); ++m) {
    EXPECT_NEAR(KorvoPIPSnapTrajectory::delayForCardsInFront(m), expected[m], 5e-7) << m;
  }
}

// The card's state integrated in real time with classic Runge-Kutta: the
// spring x'' = -220 (x - T) - 26 x' runs in the card's clock, whose rate
// rises from p to 1 over the delay. `v` is the velocity in the card's clock.
struct Integrated {
  double x, v;
};

double clockRate(double t, double delay) {
  if (delay <= 0 || t >= delay) return 1;
  const double p = std::min(0.06 / delay, 0.26);
  const double u = t / delay;
  return p + (1 - p) * (3 * u * u - 2 * u * u * u);
}

Integrated integrate(double start, double target, double v0, double delay, double until) {
  const auto derivative = [&](double t, Integrated s) {
    const double c = clockRate(t, delay);
    return Integrated{c * s.v, c * (-220 * (s.x - target) - 26 * s.v)};
  };
  Integrated s{start, v0};
  const double h = 1e-4;
  for (double t = 0; t < until - 1e-12;) {
    const double step = std::min(h, until - t);
    const Integrated k1 = derivative(t, s);
    const Integrated k2 = derivative(t + step / 2, {s.x + step / 2 * k1.x, s.v + step / 2 * k1.v});
    const Integrated k3 = derivative(t + step / 2, {s.x + step / 2 * k2.x, s.v + step / 2 * k2.v});
    const Integrated k4 = derivative(t + step, {s.x + step * k3.x, s.v + step * k3.v});
    s.x += step / 6 * (k1.x + 2 * k2.x + 2 * k3.x + k4.x);
    s.v += step / 6 * (k1.v + 2 * k2.v + 2 * k3.v + k4.v);
    t += step;
  }
  return s;
}

TEST(SnapTrajectory, FollowsTheSpringInTheCardsClockToWithinAMillionthOfAPoint) {
  const struct {
    double delay;
    Point velocity;
  } cases[] = {{0, {1440, -1920}}, {0, {}}, {0.22, {}}, {0.630388, {300, 0}}, {0.1, {-50, 80}}};
  const Point start{412, 35}, target{40, 380};
  for (const auto& c : cases) {
    const KorvoPIPSnapTrajectory trajectory{start, target, c.velocity, c.delay};
    for (const double t : {0.0, 0.05, c.delay / 2, c.delay, c.delay + 0.01, 0.4, 0.9, 1.8}) {
      SCOPED_TRACE(::testing::Message() << "delay " << c.delay << " at " << t);
      const auto sample = trajectory.sampleAtElapsed(t);
      const Integrated x = integrate(start.x, target.x, c.velocity.x, c.delay, t);
      const Integrated y = integrate(start.y, target.y, c.velocity.y, c.delay, t);
      EXPECT_NEAR(sample.origin.x, x.x, 1e-6);
      EXPECT_NEAR(sample.origin.y, y.x, 1e-6);
      // The velocity on the screen is the clock's rate times the spring's.
      const double rate = clockRate(t, c.delay);
      EXPECT_NEAR(sample.velocity.x, rate * x.v, 1e-5);
      EXPECT_NEAR(sample.velocity.y, rate * y.v, 1e-5);
    }
  }
}

TEST(SnapTrajectory, BeforeItsStartACardIsWhereItWasWithItsThrow) {
  const KorvoPIPSnapTrajectory trajectory{{10, 20}, {300, 400}, {50, -60}, 0};
  for (const double t : {-1.0, 0.0}) {
    const auto sample = trajectory.sampleAtElapsed(t);
    EXPECT_EQ(sample.origin, (Point{10, 20}));
    EXPECT_EQ(sample.velocity, (Point{50, -60}));
  }
}

TEST(SnapTrajectory, ADelayedCardCreepsOffAtOnceAtACappedRate) {
  // p = 0.06 / delay, at most 0.26: 0.26 for 0.22 s, 0.12 for 0.5 s.
  for (const auto& [delay, rate] : {std::pair{0.22, 0.26}, std::pair{0.5, 0.12}}) {
    const KorvoPIPSnapTrajectory trajectory{{300, 200}, {0, 0}, {100, 0}, delay};
    const auto early = trajectory.sampleAtElapsed(1e-9);
    EXPECT_NEAR(early.velocity.x, rate * 100, 1e-3) << delay;
    // The position is where the slow clock has got to, not scaled by it.
    EXPECT_NEAR(early.origin.x, 300, 1e-3) << delay;
    EXPECT_NEAR(early.origin.y, 200, 1e-3) << delay;
  }
}

TEST(SnapTrajectory, PositionAndSpeedRunOnSmoothlyWhenTheDelayEnds) {
  const KorvoPIPSnapTrajectory trajectory{{300, 200}, {0, 0}, {}, 0.352};
  const auto before = trajectory.sampleAtElapsed(0.352 - 1e-12);
  const auto after = trajectory.sampleAtElapsed(0.352 + 1e-12);
  EXPECT_NEAR(before.origin.x, after.origin.x, 1e-6);
  EXPECT_NEAR(before.origin.y, after.origin.y, 1e-6);
  EXPECT_NEAR(before.velocity.x, after.velocity.x, 1e-4);
  EXPECT_LT(before.origin.x, 300);  // it has moved during its delay
}

}  // namespace
}  // namespace korvo::pipdeck
