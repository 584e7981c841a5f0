// A view: a rectangle in its superview (bottom-left origin), with subviews, an
// optional backing layer, tracking areas and cursor rectangles, and the hooks
// subclasses override. Every live view is findable by its native handle, the
// address script receives for it, so a handle is looked up, never trusted as a
// pointer. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/geometry/geometry.h"
#include "platform/graphics/graphics_context.h"
#include "platform/layer_tree/layer.h"
#include "platform/window_server/cursor.h"
#include "platform/window_server/event.h"
#include "platform/window_server/tracking_area.h"

namespace korvo::platform {

class Window;

struct CursorRect {
  Rect rect;  // in the view's coordinates
  Cursor cursor = Cursor::kArrow;

  friend bool operator==(const CursorRect&, const CursorRect&) = default;
};

class View : public std::enable_shared_from_this<View> {
 public:
  explicit View(const Rect& frame);
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // The live view whose native handle the first 8 bytes hold (in the machine's
  // byte order); null for shorter input and for any address that is not a live
  // view's.
  static std::shared_ptr<View> fromNativeHandle(std::span<const std::uint8_t> handle);
  std::uint64_t nativeHandle() const;

  // In the superview's coordinates. A new size asks for layout.
  const Rect& frame() const { return frame_; }
  void setFrame(const Rect& frame);
  Rect bounds() const { return {{0, 0}, frame_.size}; }
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);

  View* superview() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  void addSubview(std::shared_ptr<View> view);
  void removeFromSuperview();
  // The window whose content holds the view; null while it is in none.
  Window* window() const { return window_; }

  // A layer-backed view owns a layer that follows its frame and sits in its
  // superview's layer; changing it never animates implicitly.
  bool wantsLayer() const { return layer_ != nullptr; }
  void setWantsLayer(bool wants);
  const std::shared_ptr<Layer>& layer() const { return layer_; }

  // Between the view's coordinates and its window's (the window's content area,
  // bottom-left origin). Without a window the view's root stands for it.
  Point convertPointToWindow(Point p) const;
  Point convertPointFromWindow(Point p) const;
  Rect convertRectToWindow(const Rect& r) const;

  void addTrackingArea(std::shared_ptr<const TrackingArea> area);
  void removeTrackingArea(const std::shared_ptr<const TrackingArea>& area);
  const std::vector<std::shared_ptr<const TrackingArea>>& trackingAreas() const { return trackingAreas_; }

  void addCursorRect(const Rect& rect, Cursor cursor);
  void discardCursorRects();
  const std::vector<CursorRect>& cursorRects() const { return cursorRects_; }

  bool needsLayout() const { return needsLayout_; }
  void setNeedsLayout() { needsLayout_ = true; }
  // Lays out this view and then its subviews where asked for.
  void layoutSubtreeIfNeeded();

  // The deepest shown view at `p`, given in the superview's coordinates (the
  // window's for a content view): this view or one of its subviews, the
  // front-most subview first; null when `p` is outside.
  View* hitTest(Point p);

  // Hooks, called by the window server on the main thread.
  virtual void viewDidMoveToWindow() {}
  virtual void layout() {}
  // When the view goes into a window and when its frame changes there: the
  // moment to install tracking areas that fit it.
  virtual void updateTrackingAreas() {}
  // The platform's part: the view's old rectangles go, as the window discards
  // them before it asks a view for new ones.
  virtual void resetCursorRects() { discardCursorRects(); }
  // Whether a click into an inactive window also acts on this view.
  virtual bool acceptsFirstMouse(const Event* /*event*/) const { return false; }
  virtual void drawRect(GraphicsContext& /*context*/, const Rect& /*dirtyRect*/) {}
  // Mouse events, located in the window's coordinates. A press the view
  // leaves to the platform goes on to its superview; the others end here.
  virtual void mouseDown(const Event& event);
  virtual void mouseMoved(const Event& /*event*/) {}
  virtual void mouseEntered(const Event& /*event*/) {}
  virtual void mouseExited(const Event& /*event*/) {}

 private:
  friend class Window;
  void moveToWindow(Window* window);

  Rect frame_;
  bool hidden_ = false;
  View* superview_ = nullptr;  // cleared by the superview when it goes
  std::vector<std::shared_ptr<View>> subviews_;
  Window* window_ = nullptr;   // cleared by the window when it goes
  std::shared_ptr<Layer> layer_;
  std::vector<std::shared_ptr<const TrackingArea>> trackingAreas_;
  std::vector<CursorRect> cursorRects_;
  bool needsLayout_ = true;  // a new view is laid out before it first shows
};

}  // namespace korvo::platform
