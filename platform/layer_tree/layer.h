// A layer of the layer tree: geometry, appearance, sublayers and animations by
// key, with a presentation that shows the animations at a given media time.
// Nothing is rendered; the tree is what tests read. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry/geometry.h"
#include "platform/graphics/color.h"
#include "platform/graphics/path.h"
#include "platform/image/rgba_image.h"
#include "platform/layer_tree/animation.h"
#include "platform/layer_tree/layer_values.h"

namespace korvo::platform {

// What shows of a layer at one moment: its model values with the running
// animations applied.
struct LayerPresentation {
  Rect bounds;
  Point position;
  Point anchorPoint;
  Transform3D transform;
  double opacity = 1;
  std::vector<Filter> filters;

  Rect frame() const;
};

class Layer : public std::enable_shared_from_this<Layer> {
 public:
  Layer() = default;
  virtual ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  // Geometry. The frame is derived: the bounds' size scaled by the transform,
  // placed so that the anchor point sits at the position.
  const Rect& bounds() const { return bounds_; }
  void setBounds(const Rect& bounds);
  const Point& position() const { return position_; }
  void setPosition(Point position);
  const Point& anchorPoint() const { return anchorPoint_; }
  void setAnchorPoint(Point anchorPoint);
  Rect frame() const;
  void setFrame(const Rect& frame);
  double zPosition() const { return zPosition_; }
  void setZPosition(double z);
  const Transform3D& transform() const { return transform_; }
  void setTransform(const Transform3D& transform);

  // Appearance.
  float opacity() const { return opacity_; }
  void setOpacity(float opacity);
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius);
  bool masksToBounds() const { return masksToBounds_; }
  void setMasksToBounds(bool masks);
  const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::optional<Color> color);
  const Color& shadowColor() const { return shadowColor_; }
  void setShadowColor(const Color& color);
  float shadowOpacity() const { return shadowOpacity_; }
  void setShadowOpacity(float opacity);
  const Size& shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size offset);
  double shadowRadius() const { return shadowRadius_; }
  void setShadowRadius(double radius);
  const std::optional<Path>& shadowPath() const { return shadowPath_; }
  void setShadowPath(std::optional<Path> path);
  const std::shared_ptr<const RgbaImage>& contents() const { return contents_; }
  void setContents(std::shared_ptr<const RgbaImage> contents);
  ContentsGravity contentsGravity() const { return contentsGravity_; }
  void setContentsGravity(ContentsGravity gravity);
  const std::vector<Filter>& filters() const { return filters_; }
  void setFilters(std::vector<Filter> filters);

  // The tree. Adding a layer takes it out of its old superlayer first.
  Layer* superlayer() const { return superlayer_; }
  const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
  void addSublayer(std::shared_ptr<Layer> layer);
  void removeFromSuperlayer();

  // Animations by key; adding under a key replaces the animation held there.
  void addAnimation(BasicAnimation animation, const std::string& key);
  const BasicAnimation* animationForKey(const std::string& key) const;
  std::vector<std::string> animationKeys() const;
  void removeAnimationForKey(const std::string& key);
  void removeAllAnimations();
  // Drops the animations that ended by `now`, as the platform removes an
  // animation when it completes.
  void removeCompletedAnimations(double now);
  LayerPresentation presentationLayer(double now) const;

  // Layout: a change of the bounds' size asks for it; it runs at the outermost
  // commit of the open transaction, or at once when none is open.
  void setNeedsLayout();
  void layoutIfNeeded();

  // Set by a view for the layer backing it: the view answers no action for its
  // own layer, so changing it never animates implicitly.
  void setImplicitAnimationsSuppressed(bool suppressed) { implicitAnimationsSuppressed_ = suppressed; }

 protected:
  // Called by layoutIfNeeded: place the sublayers for the current bounds.
  virtual void layoutSublayers() {}

  // Stores an animatable property; a real change of a layer in a tree counts
  // as an implicit animation unless actions are disabled.
  template <class T>
  void change(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    noteChange();
  }

 private:
  void noteChange();

  Rect bounds_;
  Point position_;
  Point anchorPoint_{0.5, 0.5};
  double zPosition_ = 0;
  Transform3D transform_;
  float opacity_ = 1;
  bool hidden_ = false;
  double cornerRadius_ = 0;
  bool masksToBounds_ = false;
  std::optional<Color> backgroundColor_;
  Color shadowColor_ = Color::black();
  float shadowOpacity_ = 0;
  Size shadowOffset_{0, -3};
  double shadowRadius_ = 3;
  std::optional<Path> shadowPath_;
  std::shared_ptr<const RgbaImage> contents_;
  ContentsGravity contentsGravity_ = ContentsGravity::kResize;
  std::vector<Filter> filters_;

  Layer* superlayer_ = nullptr;  // cleared by the superlayer when it goes
  std::vector<std::shared_ptr<Layer>> sublayers_;
  std::map<std::string, BasicAnimation> animations_;
  bool needsLayout_ = false;
  bool implicitAnimationsSuppressed_ = false;
};

}  // namespace korvo::platform
