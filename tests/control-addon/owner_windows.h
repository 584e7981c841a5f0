// The owner windows a test made, by window number: the control addon keeps
// them alive as the host app keeps its windows. Script thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "platform/window_server/window.h"

namespace korvo::testing {

inline std::map<std::int64_t, std::shared_ptr<platform::Window>>& ownerWindows() {
  static auto* windows = new std::map<std::int64_t, std::shared_ptr<platform::Window>>;
  return *windows;
}

}  // namespace korvo::testing
