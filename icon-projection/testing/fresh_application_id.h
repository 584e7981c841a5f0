// Test-only: an application identifier not used before in this process, so that its
// defaults suite and change notification carry nothing of an earlier case (the defaults
// store keeps every suite it opened). Tests of the publisher and the Dock tile; one thread.
#pragma once

#include <string>

namespace korvo::icon_projection::testing {

inline std::string freshApplicationId() {
  static int made = 0;
  return "com.korvo.test" + std::to_string(++made);
}

}  // namespace korvo::icon_projection::testing
