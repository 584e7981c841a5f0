/*
 * Holds a layer's model values, its place in the tree and its animations by key. Setters store
 * through change(), which counts a real change of a layer in a tree as an implicit animation; a
 * resize also asks for layout, which an open transaction may defer. The frame is derived, never
 * stored, and the presentation applies the animations running at a moment to a copy of the model
 * values.
 */
#include "platform/layer_tree/layer.h"

#include <algorithm>

#include "platform/layer_tree/transaction.h"

namespace korvo::platform {
namespace {

constexpr std::string_view kFilterKeyPathPrefix = "filters.";

// Example: bounds 100×50, scale 2×1, anchor (0.5, 0.5) and position (200, 100) give size 200×50
// and origin (100, 75).
Rect frameOf(const Rect& bounds, Point position, Point anchor, const Transform3D& transform) {
  const Size size{bounds.width() * transform.scaleX, bounds.height() * transform.scaleY};
  return {{position.x - anchor.x * size.width, position.y - anchor.y * size.height}, size};
}

// Applies an animated filter input ("filters.<name>.<input>") to `filters`.
void applyFilterInput(std::vector<Filter>& filters, std::string_view keyPath, double value) {
  // The caller has already checked the prefix, so what remains is "<name>.<input>"; a path without
  // a dot changes nothing.
  keyPath.remove_prefix(kFilterKeyPathPrefix.size());
  const auto dot = keyPath.find('.');
  if (dot == std::string_view::npos) return;
  const auto name = keyPath.substr(0, dot);
  const auto input = keyPath.substr(dot + 1);
  for (Filter& filter : filters) {
    if (filter.name == name) filter.inputs[std::string(input)] = value;
  }
}

}  // namespace

Rect LayerPresentation::frame() const { return frameOf(bounds, position, anchorPoint, transform); }

Layer::~Layer() {
  // Sublayers may outlive this layer through other references; clearing their back pointer keeps
  // them from reaching it.
  for (const auto& sublayer : sublayers_) sublayer->superlayer_ = nullptr;
}

void Layer::noteChange() {
  // A layer with no superlayer, or one with implicit animations suppressed, changes without being
  // counted.
  if (superlayer_ != nullptr && !implicitAnimationsSuppressed_) Transaction::noteAnimatableChange();
}

void Layer::setBounds(const Rect& bounds) {
  // Sizes are compared before storing, so moving only the origin does not ask for layout.
  const bool resized = bounds.size != bounds_.size;
  change(bounds_, bounds);
  if (resized) setNeedsLayout();
}

void Layer::setPosition(Point position) { change(position_, position); }
void Layer::setAnchorPoint(Point anchorPoint) { change(anchorPoint_, anchorPoint); }

Rect Layer::frame() const { return frameOf(bounds_, position_, anchorPoint_, transform_); }

void Layer::setFrame(const Rect& frame) {
  // Inverse of frameOf: dividing by the scale recovers the bounds' size, e.g. a frame width of 200
  // at scale 2 gives a bounds width of 100; the bounds' origin is kept.
  const Size size{frame.width() / transform_.scaleX, frame.height() / transform_.scaleY};
  setBounds({bounds_.origin, size});
  // The anchor point is placed inside the new frame, e.g. minX 100, width 200 and anchor x 0.5
  // give position x 200.
  setPosition({frame.minX() + anchorPoint_.x * frame.width(),
               frame.minY() + anchorPoint_.y * frame.height()});
}

void Layer::setZPosition(double z) { change(zPosition_, z); }
void Layer::setTransform(const Transform3D& transform) { change(transform_, transform); }
void Layer::setOpacity(float opacity) { change(opacity_, opacity); }
void Layer::setHidden(bool hidden) { change(hidden_, hidden); }
void Layer::setCornerRadius(double radius) { change(cornerRadius_, radius); }
void Layer::setMasksToBounds(bool masks) { change(masksToBounds_, masks); }
void Layer::setBackgroundColor(std::optional<Color> color) { change(backgroundColor_, color); }
void Layer::setShadowColor(const Color& color) { change(shadowColor_, color); }
void Layer::setShadowOpacity(float opacity) { change(shadowOpacity_, opacity); }
void Layer::setShadowOffset(Size offset) { change(shadowOffset_, offset); }
void Layer::setShadowRadius(double radius) { change(shadowRadius_, radius); }
void Layer::setShadowPath(std::optional<Path> path) { change(shadowPath_, path); }
void Layer::setContents(std::shared_ptr<const RgbaImage> contents) {
  change(contents_, std::move(contents));
}
void Layer::setContentsGravity(ContentsGravity gravity) { change(contentsGravity_, gravity); }
void Layer::setFilters(std::vector<Filter> filters) { change(filters_, std::move(filters)); }

void Layer::addSublayer(std::shared_ptr<Layer> layer) {
  if (!layer || layer.get() == this) return;
  // Detaching first keeps a layer in only one sublayer list; re-adding it to the same parent moves
  // it to the end.
  layer->removeFromSuperlayer();
  layer->superlayer_ = this;
  sublayers_.push_back(std::move(layer));
}

void Layer::removeFromSuperlayer() {
  Layer* parent = superlayer_;
  if (parent == nullptr) return;
  superlayer_ = nullptr;
  // Keep this layer alive until the erase is done: the superlayer may hold the last reference.
  auto self = weak_from_this().lock();
  std::erase_if(parent->sublayers_, [this](const auto& sublayer) { return sublayer.get() == this; });
}

void Layer::addAnimation(BasicAnimation animation, const std::string& key) {
  animations_.insert_or_assign(key, std::move(animation));
}

const BasicAnimation* Layer::animationForKey(const std::string& key) const {
  const auto found = animations_.find(key);
  return found == animations_.end() ? nullptr : &found->second;
}

std::vector<std::string> Layer::animationKeys() const {
  std::vector<std::string> keys;
  for (const auto& [key, animation] : animations_) keys.push_back(key);
  return keys;
}

void Layer::removeAnimationForKey(const std::string& key) { animations_.erase(key); }

void Layer::removeAllAnimations() { animations_.clear(); }

void Layer::removeCompletedAnimations(double now) {
  std::erase_if(animations_, [now](const auto& entry) {
    const BasicAnimation& animation = entry.second;
    // Same end as isRunningAt: an animation ending exactly at `now` is dropped, and one not yet
    // begun stays.
    return now >= animation.beginTime + animation.duration;
  });
}

LayerPresentation Layer::presentationLayer(double now) const {
  LayerPresentation shown{bounds_, position_, anchorPoint_, transform_, opacity_, filters_};
  // Keys are visited in sorted order, so when two animations drive the same path, the later key
  // wins.
  for (const auto& [key, animation] : animations_) {
    const auto value = animation.valueAt(now);
    if (!value) continue;
    const std::string& path = animation.keyPath;
    // A value of the wrong kind for its path, or an unknown path, leaves the model value in place.
    if (path == "position" && std::holds_alternative<Point>(*value)) {
      shown.position = std::get<Point>(*value);
    } else if (path == "bounds" && std::holds_alternative<Rect>(*value)) {
      shown.bounds = std::get<Rect>(*value);
    } else if (path == "opacity" && std::holds_alternative<double>(*value)) {
      shown.opacity = std::get<double>(*value);
    } else if (path.starts_with(kFilterKeyPathPrefix) && std::holds_alternative<double>(*value)) {
      applyFilterInput(shown.filters, path, std::get<double>(*value));
    }
  }
  return shown;
}

void Layer::setNeedsLayout() {
  needsLayout_ = true;
  // When the transaction does not take the layout, it runs at once.
  if (!Transaction::deferLayout(*this)) layoutIfNeeded();
}

void Layer::layoutIfNeeded() {
  if (!needsLayout_) return;
  needsLayout_ = false;
  layoutSublayers();
}

}  // namespace korvo::platform
