// Media time: the seconds that animations are timed in, read from a run loop's
// clock so that a test's manual clock drives every animation. Any thread.
#pragma once

#include "platform/runloop/clock.h"

namespace korvo::platform {

double mediaTime(TimePoint at);

}  // namespace korvo::platform
