// A layer filled with a linear gradient between colours, from a start point to
// an end point in the layer's unit coordinate space (0..1 on both axes, origin
// at the bottom left). Main thread only.
#pragma once

#include <vector>

#include "platform/layer_tree/layer.h"

namespace korvo::platform {

class GradientLayer : public Layer {
 public:
  const std::vector<Color>& colors() const { return colors_; }
  void setColors(std::vector<Color> colors) { change(colors_, std::move(colors)); }
  const Point& startPoint() const { return startPoint_; }
  void setStartPoint(Point p) { change(startPoint_, p); }
  const Point& endPoint() const { return endPoint_; }
  void setEndPoint(Point p) { change(endPoint_, p); }

 private:
  std::vector<Color> colors_;
  Point startPoint_{0.5, 0};
  Point endPoint_{0.5, 1};
};

}  // namespace korvo::platform
