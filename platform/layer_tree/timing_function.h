// The pacing of an animation: a cubic Bézier curve from (0, 0) to (1, 1) with
// two control points kept as 32-bit floats, as the platform keeps them. Plain
// value; any thread.
#pragma once

namespace korvo::platform {

class TimingFunction {
 public:
  constexpr TimingFunction(float c1x, float c1y, float c2x, float c2y)
      : c1x_(c1x), c1y_(c1y), c2x_(c2x), c2y_(c2y) {}

  static constexpr TimingFunction linear() { return {0.0f, 0.0f, 1.0f, 1.0f}; }
  static constexpr TimingFunction easeInEaseOut() { return {0.42f, 0.0f, 0.58f, 1.0f}; }

  // The eased progress at `progress` (time fraction, clamped to 0..1): the y of
  // the curve's point whose x is `progress`.
  double valueAt(double progress) const;

  float c1x() const { return c1x_; }
  float c1y() const { return c1y_; }
  float c2x() const { return c2x_; }
  float c2y() const { return c2y_; }

  friend bool operator==(const TimingFunction&, const TimingFunction&) = default;

 private:
  float c1x_, c1y_, c2x_, c2y_;
};

}  // namespace korvo::platform
