/*
 * Finds what a basic animation shows at a media time: the eased fraction of its span blends `from`
 * toward `to`, whether a number, a point or a rectangle.
 */
#include "platform/layer_tree/animation.h"

namespace korvo::platform {
namespace {

double mix(double a, double b, double t) { return a + (b - a) * t; }
Point mix(Point a, Point b, double t) { return {mix(a.x, b.x, t), mix(a.y, b.y, t)}; }
Rect mix(const Rect& a, const Rect& b, double t) {
  return {mix(a.origin, b.origin, t), {mix(a.width(), b.width(), t), mix(a.height(), b.height(), t)}};
}

}  // namespace

bool BasicAnimation::isRunningAt(double now) const {
  // The span is half-open: at beginTime + duration the animation has ended, so a zero duration
  // never runs and valueAt never divides by zero.
  return now >= beginTime && now < beginTime + duration;
}

std::optional<AnimationValue> BasicAnimation::valueAt(double now) const {
  if (!isRunningAt(now) || from.index() != to.index()) return std::nullopt;
  const double eased = timingFunction.valueAt((now - beginTime) / duration);
  return std::visit(
      [&](const auto& start) -> AnimationValue {
        using Value = std::decay_t<decltype(start)>;
        return mix(start, std::get<Value>(to), eased);
      },
      from);
}

}  // namespace korvo::platform
