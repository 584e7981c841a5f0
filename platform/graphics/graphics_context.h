// Where a view draws itself: fills and strokes of paths and images composited
// into rectangles, in the view's own coordinates. The window server hands one
// to a view's drawRect on the main thread.
#pragma once

#include "platform/geometry/geometry.h"
#include "platform/graphics/color.h"
#include "platform/graphics/image.h"
#include "platform/graphics/path.h"

namespace korvo::platform {

enum class CompositingOperation { kCopy, kSourceOver };

class GraphicsContext {
 public:
  virtual ~GraphicsContext() = default;

  virtual void fillPath(const Path& path, const Color& color) = 0;
  virtual void strokePath(const Path& path, const Color& color, double lineWidth) = 0;
  // Draws the `from` part of `image` (the zero rectangle: all of it) into `into`,
  // at `fraction` opacity.
  virtual void drawImage(const Image& image, const Rect& into, const Rect& from,
                         CompositingOperation operation, double fraction) = 0;
};

}  // namespace korvo::platform
