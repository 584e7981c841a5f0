// A basic animation of one layer property from one value to another over a
// span of media time, and how its value is found at a given moment. Made by
// whoever animates a layer, evaluated by the layer's presentation; plain value.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "platform/geometry/geometry.h"
#include "platform/layer_tree/timing_function.h"

namespace korvo::platform {

using AnimationValue = std::variant<double, Point, Rect>;

struct BasicAnimation {
  // "position", "bounds", "opacity" or "filters.<filter name>.<input name>".
  std::string keyPath;
  AnimationValue from;
  AnimationValue to;
  double beginTime = 0;  // media time
  double duration = 0;   // seconds
  TimingFunction timingFunction = TimingFunction::linear();

  // Whether the animation shapes what shows at `now`: from its begin time until
  // it ends (it is removed when it completes).
  bool isRunningAt(double now) const;
  // The value at `now`, or nothing while the animation does not run or when
  // `from` and `to` are of different kinds.
  std::optional<AnimationValue> valueAt(double now) const;
};

}  // namespace korvo::platform
