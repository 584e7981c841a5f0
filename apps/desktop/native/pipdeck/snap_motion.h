// What the card snap and the panel spring share: the timer they run on, the
// fastest they start, and when a moving thing counts as at rest. Constants
// of the host's motion code.
#pragma once

#include "platform/geometry/geometry.h"

namespace korvo::pipdeck {

inline constexpr double kSnapTimerInterval = 1.0 / 60;
inline constexpr double kMaxSnapSpeed = 2400;
inline constexpr double kSettleDistance = 0.35;  // inclusive
inline constexpr double kSettleSpeed = 4;        // exclusive
// How long either motion may run past its last card's delay before it ends
// on its target.
inline constexpr double kSnapTimeCap = 1.2;

// `velocity` shortened to kMaxSnapSpeed when longer.
inline platform::Point limitSnapSpeed(platform::Point velocity) {
  const double speed = velocity.length();
  return speed > kMaxSnapSpeed ? velocity * (kMaxSnapSpeed / speed) : velocity;
}

inline bool isSettled(platform::Point position, platform::Point target, platform::Point velocity) {
  return (position - target).length() <= kSettleDistance && velocity.length() < kSettleSpeed;
}

}  // namespace korvo::pipdeck
