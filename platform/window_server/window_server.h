// The window server: the windows on screen in front-to-back order, the
// screens, the pointer and its cursor, and this process's connection. One per
// process; main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/geometry/geometry.h"
#include "platform/window_server/cursor.h"
#include "platform/window_server/event.h"
#include "platform/window_server/screen.h"
#include "platform/window_server/tracking_area.h"
#include "platform/window_server/window.h"

namespace korvo::platform {

class WindowServer {
 public:
  static WindowServer& shared();

  const std::vector<Screen>& screens() const { return screens_; }
  // The pointer in screen coordinates.
  Point mouseLocation() const { return mouseLocation_; }
  // On-screen windows, front first.
  std::vector<std::shared_ptr<Window>> orderedWindows() const;
  // The front-most on-screen window that takes mouse events at `p`.
  std::shared_ptr<Window> windowAtPoint(Point p) const;
  // The cursor shown at `p`: the first cursor rectangle holding it, in the
  // front-most window holding it, else the arrow.
  Cursor cursorAtPoint(Point p) const;
  // The cursor shown at the pointer.
  Cursor currentCursor() const { return cursorAtPoint(mouseLocation_); }
  // Where an event happened on the screen: its location as it stands for one
  // of no window, converted from its window's otherwise.
  Point screenLocationOfEvent(const Event& event) const;

 private:
  friend class Application;
  friend class Window;
  friend struct WindowServerTestAccess;

  WindowServer();
  // A pointer move to `event` (screen located): the tracking areas of the
  // front-most window there that now hold the pointer hear of its entering
  // or moving, those that held it before hear of its leaving.
  void trackPointer(const Event& event);
  void remove(const Window& window);
  std::size_t indexOf(const Window& window) const;  // order_.size() when absent
  // Where a window of `level` goes to be in front of all windows of its level.
  std::size_t frontIndexForLevel(std::int64_t level) const;

  std::vector<Screen> screens_;
  Point mouseLocation_;
  std::vector<std::weak_ptr<const TrackingArea>> areasHoldingPointer_;
  std::vector<std::weak_ptr<Window>> order_;
  std::int64_t lastWindowNumber_ = 0;
};

// This process's connection to the window server: what private layer
// contexts are made on. Never 0.
std::uint32_t CGSMainConnectionID();

}  // namespace korvo::platform
