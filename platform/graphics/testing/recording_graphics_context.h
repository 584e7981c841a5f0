// A graphics context that keeps what was drawn into it, in order, so tests can
// read a view's drawing. Tests only; used on the drawing thread.
#pragma once

#include <memory>
#include <variant>
#include <vector>

#include "platform/graphics/graphics_context.h"

namespace korvo::platform::testing {

struct FillPath {
  Path path;
  Color color;
};
struct StrokePath {
  Path path;
  Color color;
  double lineWidth = 0;
};
struct DrawImage {
  std::shared_ptr<const Image> image;
  Rect into;
  Rect from;
  CompositingOperation operation = CompositingOperation::kSourceOver;
  double fraction = 0;
};
using DrawingOperation = std::variant<FillPath, StrokePath, DrawImage>;

class RecordingGraphicsContext final : public GraphicsContext {
 public:
  void fillPath(const Path& path, const Color& color) override {
    operations_.push_back(FillPath{path, color});
  }
  void strokePath(const Path& path, const Color& color, double lineWidth) override {
    operations_.push_back(StrokePath{path, color, lineWidth});
  }
  // Keeps an equal copy of `image`: a drawn image need not outlive the drawing.
  void drawImage(const Image& image, const Rect& into, const Rect& from,
                 CompositingOperation operation, double fraction) override {
    operations_.push_back(
        DrawImage{std::make_shared<const Image>(image), into, from, operation, fraction});
  }

  const std::vector<DrawingOperation>& operations() const { return operations_; }

 private:
  std::vector<DrawingOperation> operations_;
};

}  // namespace korvo::platform::testing
