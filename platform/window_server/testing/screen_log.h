// Test-only: what reached the screen, frame by frame. A frame is taken at
// every layer flush and at the end of every pass of the given loop (where the
// platform shows what a turn of the loop changed), and kept when it differs
// from the one before. Each frame holds the windows on screen, front first,
// with the layers inside each content view's layer placed on the screen as
// they show at that moment. Tests only; main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/geometry/geometry.h"
#include "platform/layer_tree/layer.h"
#include "platform/runloop/run_loop.h"

namespace korvo::platform::testing {

struct ShownLayer {
  const Layer* layer;
  Rect frame;  // screen coordinates
  double opacity;
  friend bool operator==(const ShownLayer&, const ShownLayer&) = default;
};

struct ShownWindow {
  std::int64_t windowNumber;
  Rect frame;
  std::vector<ShownLayer> layers;
  friend bool operator==(const ShownWindow&, const ShownWindow&) = default;
};

struct ScreenFrame {
  double time;  // the loop's media time
  std::vector<ShownWindow> windows;
};

class ScreenLog {
 public:
  explicit ScreenLog(RunLoop& loop);
  ~ScreenLog();
  ScreenLog(const ScreenLog&) = delete;
  ScreenLog& operator=(const ScreenLog&) = delete;

  const std::vector<ScreenFrame>& frames() const { return frames_; }
  // Where `layer` showed on the screen in each frame that held it, in order.
  std::vector<Rect> framesOf(const Layer& layer) const;
  void clear() { frames_.clear(); }

 private:
  void record();

  RunLoop& loop_;
  ObserverId passObserver_;
  std::uint64_t flushObserver_;
  std::vector<ScreenFrame> frames_;
};

}  // namespace korvo::platform::testing
