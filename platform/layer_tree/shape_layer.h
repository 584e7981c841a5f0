// A layer that fills and strokes a path. Main thread only.
#pragma once

#include <optional>

#include "platform/layer_tree/layer.h"

namespace korvo::platform {

class ShapeLayer : public Layer {
 public:
  const std::optional<Path>& path() const { return path_; }
  void setPath(std::optional<Path> path) { change(path_, std::move(path)); }
  // No colour: not filled, or not stroked. A new shape layer fills with opaque
  // black and does not stroke, as on the platform.
  const std::optional<Color>& fillColor() const { return fillColor_; }
  void setFillColor(std::optional<Color> color) { change(fillColor_, color); }
  const std::optional<Color>& strokeColor() const { return strokeColor_; }
  void setStrokeColor(std::optional<Color> color) { change(strokeColor_, color); }
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double width) { change(lineWidth_, width); }

 private:
  std::optional<Path> path_;
  std::optional<Color> fillColor_ = Color::black();
  std::optional<Color> strokeColor_;
  double lineWidth_ = 1;
};

}  // namespace korvo::platform
