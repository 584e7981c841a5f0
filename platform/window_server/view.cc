/*
 * Implements View as a tree of frames in superview coordinates, mirrored into an optional layer
 * tree, with a static table of live views that turns script handles back into owned views.
 * addSubview and removeFromSuperview keep the superview pointer, the subview list, the layer tree
 * and the window pointer in step, and moveToWindow carries a window change down the whole subtree.
 * The destructor unregisters the view and clears its subviews' back pointers.
 */
#include "platform/window_server/view.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace korvo::platform {
namespace {

// Every live view by address: what script handles are checked against. Never
// destroyed, so a view that outlives static destruction still leaves it safely.
std::unordered_map<std::uint64_t, View*>& liveViews() {
  static auto* views = new std::unordered_map<std::uint64_t, View*>;
  return *views;
}

std::uint64_t addressOf(const View* view) { return reinterpret_cast<std::uintptr_t>(view); }

}  // namespace

View::View(const Rect& frame) : frame_(frame) { liveViews()[addressOf(this)] = this; }

View::~View() {
  liveViews().erase(addressOf(this));
  // Subviews may be owned elsewhere and outlive this view, so their raw back pointer is cleared.
  for (const auto& subview : subviews_) subview->superview_ = nullptr;
}

std::shared_ptr<View> View::fromNativeHandle(std::span<const std::uint8_t> handle) {
  std::uint64_t address = 0;
  if (handle.size() < sizeof address) return nullptr;
  std::memcpy(&address, handle.data(), sizeof address);
  // A view never owned by a shared_ptr, such as one on the stack, also yields null, since its
  // weak_from_this is empty.
  const auto found = liveViews().find(address);
  // A view being destroyed is still listed but no longer owned.
  return found == liveViews().end() ? nullptr : found->second->weak_from_this().lock();
}

std::uint64_t View::nativeHandle() const { return addressOf(this); }

void View::setFrame(const Rect& frame) {
  // Only a size change asks for layout; a pure move still updates the layer and, inside a window,
  // the tracking areas.
  if (frame.size != frame_.size) needsLayout_ = true;
  const bool moved = frame != frame_;
  frame_ = frame;
  if (layer_) layer_->setFrame(frame);
  if (moved && window_ != nullptr) updateTrackingAreas();
}

void View::setHidden(bool hidden) {
  hidden_ = hidden;
  if (layer_) layer_->setHidden(hidden);
}

void View::addSubview(std::shared_ptr<View> view) {
  if (!view || view.get() == this) return;
  // Detaching first also means that re-adding a subview to the same superview moves it to the end,
  // the place hitTest tries first.
  view->removeFromSuperview();
  view->superview_ = this;
  if (layer_ && view->layer_) layer_->addSublayer(view->layer_);
  subviews_.push_back(view);
  view->moveToWindow(window_);
}

void View::removeFromSuperview() {
  View* parent = superview_;
  if (parent == nullptr) return;
  // Keeps the view alive while the parent's list, possibly its last owner, erases it; a view with
  // a superview is held by that list, so shared_from_this succeeds.
  auto self = shared_from_this();
  superview_ = nullptr;
  if (layer_) layer_->removeFromSuperlayer();
  std::erase(parent->subviews_, self);
  moveToWindow(nullptr);
}

void View::moveToWindow(Window* window) {
  if (window_ == window) return;
  window_ = window;
  viewDidMoveToWindow();
  if (window_ != nullptr) updateTrackingAreas();
  // A subview added by the hook above already took the window.
  for (const auto& subview : std::vector(subviews_)) subview->moveToWindow(window);
}

void View::setWantsLayer(bool wants) {
  if (wants == wantsLayer()) return;
  if (!wants) {
    layer_->removeFromSuperlayer();
    layer_.reset();
    return;
  }
  layer_ = std::make_shared<Layer>();
  layer_->setImplicitAnimationsSuppressed(true);
  layer_->setFrame(frame_);
  layer_->setHidden(hidden_);
  if (superview_ != nullptr && superview_->layer_) superview_->layer_->addSublayer(layer_);
  for (const auto& subview : subviews_) {
    if (subview->layer_) layer_->addSublayer(subview->layer_);
  }
}

Point View::convertPointToWindow(Point p) const {
  // Adds each origin up to the root, the root's included; for example, (1,2) in a view at (5,6)
  // inside one at (10,20) gives (16,28).
  for (const View* view = this; view != nullptr; view = view->superview_) p = p + view->frame_.origin;
  return p;
}

Point View::convertPointFromWindow(Point p) const {
  return p - convertPointToWindow({0, 0});
}

Rect View::convertRectToWindow(const Rect& r) const {
  return {convertPointToWindow(r.origin), r.size};
}

void View::addTrackingArea(std::shared_ptr<const TrackingArea> area) {
  if (area) trackingAreas_.push_back(std::move(area));
}

void View::removeTrackingArea(const std::shared_ptr<const TrackingArea>& area) {
  std::erase(trackingAreas_, area);
}

View* View::hitTest(Point p) {
  if (hidden_ || !frame_.contains(p)) return nullptr;
  const Point local = p - frame_.origin;
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    if (View* hit = (*it)->hitTest(local)) return hit;
  }
  return this;
}

void View::mouseDown(const Event& event) {
  if (superview_ != nullptr) superview_->mouseDown(event);
}

void View::addCursorRect(const Rect& rect, Cursor cursor) { cursorRects_.push_back({rect, cursor}); }

void View::discardCursorRects() { cursorRects_.clear(); }

void View::layoutSubtreeIfNeeded() {
  if (needsLayout_) {
    // The flag is cleared before layout() so the hook can ask for another pass.
    needsLayout_ = false;
    layout();
  }
  for (const auto& subview : std::vector(subviews_)) subview->layoutSubtreeIfNeeded();
}

}  // namespace korvo::platform
