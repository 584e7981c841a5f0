// The owner windows a test made, by window number: the control addon keeps
// them alive as the host app keeps its windows; and finding a window by its
// number among them and those on screen. Script thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/window_server/window.h"
#include "platform/window_server/window_server.h"

namespace korvo::testing {

inline std::map<std::int64_t, std::shared_ptr<platform::Window>>& ownerWindows() {
  static auto* windows = new std::map<std::int64_t, std::shared_ptr<platform::Window>>;
  return *windows;
}

// On screen, or an owner window or a child of one (which may be off screen).
inline std::shared_ptr<platform::Window> findWindow(std::int64_t number) {
  std::vector<std::shared_ptr<platform::Window>> candidates = platform::WindowServer::shared().orderedWindows();
  for (const auto& [ownerNumber, owner] : ownerWindows()) {
    candidates.push_back(owner);
    for (const auto& child : owner->childWindows()) candidates.push_back(child);
  }
  for (const auto& window : candidates) {
    if (window->windowNumber() == number) return window;
  }
  return nullptr;
}

}  // namespace korvo::testing
