// A colour as four sRGB components with straight alpha, each 0..1. Plain value
// used by layers and drawing code; any thread.
#pragma once

namespace korvo::platform {

struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 0;

  friend bool operator==(const Color&, const Color&) = default;

  // A grey of `white` (0 black .. 1 white).
  static constexpr Color white(double white, double alpha = 1) {
    return {white, white, white, alpha};
  }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
};

}  // namespace korvo::platform
