#include "platform/layer_tree/timing_function.h"

#include <cmath>

namespace korvo::platform {
namespace {

// One coordinate of the curve in power form: ((a·t + b)·t + c)·t.
struct Polynomial {
  double a, b, c;
  explicit Polynomial(double p1, double p2)
      : a(1 - 3 * p2 + 3 * p1), b(3 * p2 - 6 * p1), c(3 * p1) {}
  double at(double t) const { return ((a * t + b) * t + c) * t; }
  double slopeAt(double t) const { return (3 * a * t + 2 * b) * t + c; }
};

// Tighter than any point difference an animation can show.
constexpr double kEpsilon = 1e-9;

// The curve parameter whose x is `x`: Newton's method from x itself, which
// converges in a few steps on these monotone curves, with bisection for flat
// stretches where the slope vanishes.
double solveForX(const Polynomial& curve, double x) {
  double t = x;
  for (int i = 0; i < 8; ++i) {
    const double error = curve.at(t) - x;
    if (std::abs(error) < kEpsilon) return t;
    const double slope = curve.slopeAt(t);
    if (std::abs(slope) < 1e-6) break;
    t -= error / slope;
  }
  double low = 0, high = 1;
  t = x;
  while (high - low > kEpsilon) {
    const double value = curve.at(t);
    if (std::abs(value - x) < kEpsilon) break;
    (value < x ? low : high) = t;
    t = (low + high) / 2;
  }
  return t;
}

}  // namespace

double TimingFunction::valueAt(double progress) const {
  if (!(progress > 0)) return 0;
  if (progress >= 1) return 1;
  const Polynomial x(c1x_, c2x_);
  const Polynomial y(c1y_, c2y_);
  return y.at(solveForX(x, progress));
}

}  // namespace korvo::platform
