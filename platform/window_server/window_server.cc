#include "platform/window_server/window_server.h"

#include <algorithm>

namespace korvo::platform {
namespace {

// A laptop-sized primary screen with a menu bar.
const Screen kDefaultScreen{{0, 0, 1440, 900}, {0, 0, 1440, 875}};

}  // namespace

WindowServer::WindowServer() : screens_{kDefaultScreen} {}

WindowServer& WindowServer::shared() {
  // Never destroyed: windows that outlive static destruction still leave it.
  static auto* server = new WindowServer;
  return *server;
}

std::vector<std::shared_ptr<Window>> WindowServer::orderedWindows() const {
  std::vector<std::shared_ptr<Window>> windows;
  for (const auto& weak : order_) {
    if (auto window = weak.lock()) windows.push_back(std::move(window));
  }
  return windows;
}

std::shared_ptr<Window> WindowServer::windowAtPoint(Point p) const {
  for (const auto& window : orderedWindows()) {
    if (!window->ignoresMouseEvents() && window->frame().contains(p)) return window;
  }
  return nullptr;
}

namespace {

// The first cursor rectangle of `view` or its subviews (front-most subview
// first) holding `p`, given in window coordinates.
const CursorRect* cursorRectAt(const View& view, Point p) {
  if (view.isHidden()) return nullptr;
  for (auto it = view.subviews().rbegin(); it != view.subviews().rend(); ++it) {
    if (const CursorRect* found = cursorRectAt(**it, p)) return found;
  }
  const Point local = view.convertPointFromWindow(p);
  for (const CursorRect& rect : view.cursorRects()) {
    if (rect.rect.contains(local)) return &rect;
  }
  return nullptr;
}

}  // namespace

Cursor WindowServer::cursorAtPoint(Point p) const {
  const auto window = windowAtPoint(p);
  if (!window || !window->contentView()) return Cursor::kArrow;
  const CursorRect* found = cursorRectAt(*window->contentView(), window->convertPointFromScreen(p));
  return found != nullptr ? found->cursor : Cursor::kArrow;
}

void WindowServer::remove(const Window& window) {
  std::erase_if(order_, [&window](const auto& weak) {
    const auto listed = weak.lock();
    return !listed || listed.get() == &window;
  });
}

std::size_t WindowServer::indexOf(const Window& window) const {
  for (std::size_t i = 0; i < order_.size(); ++i) {
    if (order_[i].lock().get() == &window) return i;
  }
  return order_.size();
}

std::size_t WindowServer::frontIndexForLevel(std::int64_t level) const {
  for (std::size_t i = 0; i < order_.size(); ++i) {
    const auto listed = order_[i].lock();
    if (listed && listed->level() <= level) return i;
  }
  return order_.size();
}

const std::vector<Screen>& screens() { return WindowServer::shared().screens(); }

std::uint32_t CGSMainConnectionID() {
  // Any constant serves: one connection per process.
  return 0x5f03;
}

}  // namespace korvo::platform
