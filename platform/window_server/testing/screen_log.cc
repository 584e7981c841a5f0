/*
 * Records screen frames for tests through two observers, one at each pass end of the given loop
 * and one at each layer flush, both of which call record. record walks the window server's ordered
 * windows and the direct sublayers of each content view's layer, placing each layer on the screen
 * at its presentation at the loop's current media time. A frame is appended only when its window
 * list differs from the last frame's.
 */
#include "platform/window_server/testing/screen_log.h"

#include "platform/layer_tree/media_time.h"
#include "platform/layer_tree/transaction.h"
#include "platform/window_server/window_server.h"

namespace korvo::platform::testing {

ScreenLog::ScreenLog(RunLoop& loop)
    : loop_(loop),
      passObserver_(loop.addPassObserver([this] { record(); })),
      flushObserver_(Transaction::addFlushObserver([this] { record(); })) {}

// Both observers capture this, so they must be removed before the log is destroyed.
ScreenLog::~ScreenLog() {
  loop_.removePassObserver(passObserver_);
  Transaction::removeFlushObserver(flushObserver_);
}

void ScreenLog::record() {
  const double now = mediaTime(loop_.now());
  ScreenFrame frame{now, {}};
  for (const auto& window : WindowServer::shared().orderedWindows()) {
    ShownWindow shown{window->windowNumber(), window->frame(), {}};
    const auto& view = window->contentView();
    if (view && view->layer()) {
      for (const auto& layer : view->layer()->sublayers()) {
        // The presentation at the loop's time, so a layer in mid-animation is logged where it
        // shows rather than at its model frame.
        const LayerPresentation presentation = layer->presentationLayer(now);
        // Only direct sublayers are logged; layers nested deeper are not.
        shown.layers.push_back({layer.get(), window->convertRectToScreen(presentation.frame()), presentation.opacity});
      }
    }
    frame.windows.push_back(std::move(shown));
  }
  // Windows are compared but time is not, so an unchanged screen at a later time adds no frame; a
  // flush followed by a pass with no change keeps a single frame.
  if (frames_.empty() || frames_.back().windows != frame.windows) frames_.push_back(std::move(frame));
}

std::vector<Rect> ScreenLog::framesOf(const Layer& layer) const {
  std::vector<Rect> found;
  for (const ScreenFrame& frame : frames_) {
    for (const ShownWindow& window : frame.windows) {
      for (const ShownLayer& shown : window.layers) {
        if (shown.layer == &layer) found.push_back(shown.frame);
      }
    }
  }
  return found;
}

}  // namespace korvo::platform::testing
