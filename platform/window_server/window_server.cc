/*
 * Holds the shared window server and answers pointer questions against it. The on-screen order is
 * a front-to-back list of weak window pointers that Window edits through remove, indexOf and
 * frontIndexForLevel. Queries lock each entry, so destroyed windows drop out. Hit testing walks
 * that order front first, and cursor lookup then searches the hit window's view tree. trackPointer
 * compares the tracking areas holding the pointer now with those recorded last time. It turns the
 * difference into entered, moved and exited calls, made only after the record is updated.
 */
#include "platform/window_server/window_server.h"

#include <algorithm>
#include <functional>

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
    // Windows that ignore mouse events are passed over, so the point goes to the next window
    // behind.
    if (!window->ignoresMouseEvents() && window->frame().contains(p)) return window;
  }
  return nullptr;
}

namespace {

// The first cursor rectangle of `view` or its subviews (front-most subview
// first) holding `p`, given in window coordinates.
const CursorRect* cursorRectAt(const View& view, Point p) {
  // A hidden view also hides every cursor rectangle in its subtree.
  if (view.isHidden()) return nullptr;
  // Subviews are searched last to first and before the view's own rectangles, so the front-most
  // subview's rectangle wins.
  for (auto it = view.subviews().rbegin(); it != view.subviews().rend(); ++it) {
    if (const CursorRect* found = cursorRectAt(**it, p)) return found;
  }
  // Cursor rectangles are in the view's own coordinates.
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
  // The hit window's content view is searched with the point converted from screen to window
  // coordinates.
  const CursorRect* found = cursorRectAt(*window->contentView(), window->convertPointFromScreen(p));
  return found != nullptr ? found->cursor : Cursor::kArrow;
}

Point WindowServer::screenLocationOfEvent(const Event& event) const {
  // Number 0 is never handed to a window, so such an event's location is taken as already on
  // screen.
  if (event.windowNumber == 0) return event.location;
  for (const auto& window : orderedWindows()) {
    if (window->windowNumber() == event.windowNumber) return window->convertPointToScreen(event.location);
  }
  // An event from a window no longer on screen keeps its location unchanged.
  return event.location;
}

namespace {

// One tracking area found in a pass, with the event already converted to its window and whether
// the pointer is inside the area now.
struct AreaUnderTest {
  std::shared_ptr<View> view;
  std::shared_ptr<const TrackingArea> area;
  Event event;  // located in the view's window
  bool holdsPointer;
};

bool shown(const View& view) {
  // Any hidden ancestor hides the view.
  for (const View* v = &view; v != nullptr; v = v->superview()) {
    if (v->isHidden()) return false;
  }
  return true;
}

void collectAreas(View& view, const Window& window, bool frontAtPointer, const Event& screenEvent,
                  std::vector<AreaUnderTest>& areas) {
  for (const auto& area : view.trackingAreas()) {
    Event local = screenEvent;
    local.location = window.convertPointFromScreen(screenEvent.location);
    local.windowNumber = window.windowNumber();
    // kInVisibleRect follows the view's current bounds instead of the stored rect.
    const Rect rect = (area->options & tracking_options::kInVisibleRect) != 0 ? view.bounds() : area->rect;
    // Only areas of the front window at the pointer can hold it. Areas of windows behind are still
    // collected so they can get their exited calls.
    const bool holds = frontAtPointer && shown(view) && rect.contains(view.convertPointFromWindow(local.location));
    // The shared pointer keeps the view alive until its call has run.
    areas.push_back({view.shared_from_this(), area, local, holds});
  }
  // Hidden subviews are collected too; shown() only decides whether they hold the pointer.
  for (const auto& subview : view.subviews()) collectAreas(*subview, window, frontAtPointer, screenEvent, areas);
}

Event withType(Event event, EventType type) {
  event.type = type;
  return event;
}

}  // namespace

void WindowServer::trackPointer(const Event& event) {
  const auto front = windowAtPoint(event.location);
  std::vector<AreaUnderTest> areas;
  for (const auto& window : orderedWindows()) {
    if (window->contentView()) collectAreas(*window->contentView(), *window, window == front, event, areas);
  }
  // An area destroyed since the last pass locks to null and matches nothing.
  const auto heldBefore = [this](const TrackingArea* area) {
    return std::any_of(areasHoldingPointer_.begin(), areasHoldingPointer_.end(),
                       [area](const auto& weak) { return weak.lock().get() == area; });
  };
  std::vector<std::weak_ptr<const TrackingArea>> holding;
  std::vector<std::function<void()>> calls;
  for (const AreaUnderTest& under : areas) {
    // An area that holds the pointer now but did not before gets entered. One that holds it both
    // times gets moved, with kMouseMoved. One that held it before but no longer does gets exited.
    // Other areas get no call.
    const bool before = heldBefore(under.area.get());
    const bool enteredAndExited = (under.area->options & tracking_options::kMouseEnteredAndExited) != 0;
    // An area is recorded as holding even without kMouseEnteredAndExited, so later passes count it
    // as held before.
    if (under.holdsPointer) holding.push_back(under.area);
    if (under.holdsPointer && !before && enteredAndExited) {
      calls.push_back([under] { under.view->mouseEntered(withType(under.event, EventType::kMouseEntered)); });
    } else if (under.holdsPointer && before && (under.area->options & tracking_options::kMouseMoved) != 0) {
      calls.push_back([under] { under.view->mouseMoved(under.event); });
    } else if (!under.holdsPointer && before && enteredAndExited) {
      calls.push_back([under] { under.view->mouseExited(withType(under.event, EventType::kMouseExited)); });
    }
  }
  // The record is replaced before any call, so a nested trackPointer compares against this pass.
  // Areas of windows no longer on screen leave the record without an exited call.
  areasHoldingPointer_ = std::move(holding);
  // The views may change the tree they were found in.
  for (const auto& call : calls) call();
}

void WindowServer::remove(const Window& window) {
  std::erase_if(order_, [&window](const auto& weak) {
    const auto listed = weak.lock();
    // Expired entries are dropped along with the window.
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
    // Returns the first position whose window's level is at or below level. Example: levels [3, 0,
    // -1] front to back, with level 0, give 1.
    if (listed && listed->level() <= level) return i;
  }
  return order_.size();
}

// Forwards to the shared server, for callers without a server reference.
const std::vector<Screen>& screens() { return WindowServer::shared().screens(); }

std::uint32_t CGSMainConnectionID() {
  // Any constant serves: one connection per process.
  return 0x5f03;
}

}  // namespace korvo::platform
