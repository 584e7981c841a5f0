/*
 * Media time is a clock point's seconds since its epoch, fractional.
 */
#include "platform/layer_tree/media_time.h"

namespace korvo::platform {

double mediaTime(TimePoint at) {
  return std::chrono::duration<double>(at.time_since_epoch()).count();
}

}  // namespace korvo::platform
