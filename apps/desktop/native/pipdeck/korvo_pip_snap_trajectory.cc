#include "apps/desktop/native/pipdeck/korvo_pip_snap_trajectory.h"

#include <algorithm>
#include <cmath>

namespace korvo::pipdeck {
namespace {

// x'' = -220 (x - T) - 26 x' for unit mass: underdamped, decaying at 13 per
// second and turning at sqrt(220 - 13^2) radians per second.
constexpr double kDecay = 13;
constexpr double kAngularFrequency = 7.14142842854285;
constexpr double kStaggerBase = 0.22;
constexpr double kDelayedStartRate = 0.06;
constexpr double kHighestStartRate = 0.26;

struct AxisState {
  double position, velocity;
};

AxisState springAxis(double start, double target, double initialVelocity, double tau) {
  if (tau <= 0) return {start, initialVelocity};
  const double a = start - target;
  const double b = (kDecay * a + initialVelocity) / kAngularFrequency;
  const double e = std::exp(-kDecay * tau);
  const double c = std::cos(kAngularFrequency * tau), s = std::sin(kAngularFrequency * tau);
  return {target + e * (a * c + b * s),
          e * ((b * kAngularFrequency - kDecay * a) * c - (kDecay * b + a * kAngularFrequency) * s)};
}

}  // namespace

double KorvoPIPSnapTrajectory::delayForCardsInFront(std::size_t cardsInFront) {
  double sum = 0;
  for (std::size_t k = 0; k < cardsInFront; ++k) sum += 1 / (1 + 2.0 * static_cast<double>(k) / 3);
  return kStaggerBase * sum;
}

KorvoPIPSnapTrajectory::Sample KorvoPIPSnapTrajectory::sampleAtElapsed(double elapsed) const {
  const double s = elapsed >= 0 ? elapsed : 0;
  double tau = s, rate = 1;
  if (delay > 0) {
    // The card's clock runs at `rate`, rising smoothly from p to 1 over the
    // delay, so a delayed card creeps off at once instead of standing still.
    const double p = std::min(kDelayedStartRate / delay, kHighestStartRate);
    if (elapsed < delay) {
      const double u = s / delay;
      tau = delay * (p * u + (1 - p) * (u * u * u - u * u * u * u / 2));
      rate = p + (1 - p) * (3 * u * u - 2 * u * u * u);
    } else {
      tau = elapsed - delay * (1 - p) / 2;
    }
  }
  const AxisState x = springAxis(startOrigin.x, targetOrigin.x, initialVelocity.x, tau);
  const AxisState y = springAxis(startOrigin.y, targetOrigin.y, initialVelocity.y, tau);
  // Only the velocity follows the card's clock rate; the position already is
  // where that clock has got to.
  return {{x.position, y.position}, {x.velocity * rate, y.velocity * rate}};
}

}  // namespace korvo::pipdeck
