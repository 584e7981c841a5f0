// The timing the card stack moves, fades and blurs with, and the keys its
// animations go under. Constants shared by the host's layout code.
#pragma once

#include "platform/layer_tree/timing_function.h"

namespace korvo::pipdeck {

inline constexpr platform::TimingFunction kStackEasing{0.215f, 0.61f, 0.355f, 1.0f};

// The front card moves in kStackDuration; each card behind it takes
// kStackDelayPerCard longer.
inline constexpr double kStackDuration = 0.3;
inline constexpr double kStackDelayPerCard = 0.035;
inline constexpr double kFadeDuration = 0.3;
inline constexpr double kHideBlurRadius = 10;

inline constexpr char kStackPositionAnimation[] = "pipStackPosition";
inline constexpr char kStackBoundsAnimation[] = "pipStackBounds";
inline constexpr char kHideBlurName[] = "pipHideBlur";
inline constexpr char kHideBlurKeyPath[] = "filters.pipHideBlur.inputRadius";

}  // namespace korvo::pipdeck
