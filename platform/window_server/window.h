// A window of the window server: frame in screen coordinates, level, style and
// the other properties desktop code sets, a content view, child windows that
// move and order with their parent, and alpha fades with a completion. Held by
// its owner; the server lists it only while it is on screen. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry/geometry.h"
#include "platform/graphics/color.h"
#include "platform/layer_tree/timing_function.h"
#include "platform/runloop/run_loop.h"
#include "platform/window_server/event.h"
#include "platform/window_server/screen.h"
#include "platform/window_server/view.h"

namespace korvo::platform {

namespace window_style {
inline constexpr std::uint64_t kBorderless = 0;
inline constexpr std::uint64_t kTitled = 1u << 0;
inline constexpr std::uint64_t kClosable = 1u << 1;
inline constexpr std::uint64_t kMiniaturizable = 1u << 2;
inline constexpr std::uint64_t kResizable = 1u << 3;
inline constexpr std::uint64_t kNonactivatingPanel = 1u << 7;
}  // namespace window_style

namespace collection_behavior {
inline constexpr std::uint64_t kFullScreenAuxiliary = 1u << 8;
}  // namespace collection_behavior

enum class BackingStoreType { kRetained = 0, kNonretained = 1, kBuffered = 2 };
enum class WindowOrderingMode { kBelow = -1, kOut = 0, kAbove = 1 };

class Window : public std::enable_shared_from_this<Window> {
 public:
  // The content rectangle is the frame: nothing here draws a title bar. A
  // deferred window gets its window number when it first goes on screen.
  Window(const Rect& contentRect, std::uint64_t styleMask, BackingStoreType backing, bool defer);
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const Rect& frame() const { return frame_; }
  // Takes `frame` as given and moves the child windows by the same amount; the
  // content view takes the new size and, with `display`, lays out.
  void setFrame(const Rect& frame, bool display);
  // The frame the window server gives a window it puts on `screen`. The rule
  // here: the top edge is moved into the screen's visible frame, nothing else
  // changes; no screen, no change.
  virtual Rect constrainFrameRect(const Rect& frame, const Screen* screen) const;
  // The screen holding most of the window; none when it is on no screen.
  std::optional<Screen> screen() const;

  std::uint64_t styleMask() const { return styleMask_; }
  BackingStoreType backingType() const { return backing_; }
  std::int64_t level() const { return level_; }
  void setLevel(std::int64_t level) { level_ = level; }
  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque) { opaque_ = opaque; }
  const Color& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const Color& color) { backgroundColor_ = color; }
  bool hasShadow() const { return hasShadow_; }
  void setHasShadow(bool shadow) { hasShadow_ = shadow; }
  bool acceptsMouseMovedEvents() const { return acceptsMouseMovedEvents_; }
  void setAcceptsMouseMovedEvents(bool accepts) { acceptsMouseMovedEvents_ = accepts; }
  bool hidesOnDeactivate() const { return hidesOnDeactivate_; }
  void setHidesOnDeactivate(bool hides) { hidesOnDeactivate_ = hides; }
  bool isMovableByWindowBackground() const { return movableByWindowBackground_; }
  void setMovableByWindowBackground(bool movable) { movableByWindowBackground_ = movable; }
  bool isMovable() const { return movable_; }
  void setMovable(bool movable) { movable_ = movable; }
  std::uint64_t collectionBehavior() const { return collectionBehavior_; }
  void setCollectionBehavior(std::uint64_t behavior) { collectionBehavior_ = behavior; }
  bool ignoresMouseEvents() const { return ignoresMouseEvents_; }
  void setIgnoresMouseEvents(bool ignores) { ignoresMouseEvents_ = ignores; }

  // While a fade runs, the value it shows now; setting it ends the fade (its
  // completion still runs when the fade's time is up).
  double alphaValue() const;
  void setAlphaValue(double alpha);
  // Fades to `alpha` over `duration` seconds of `loop`'s clock, then calls
  // `completion` on `loop` (in the common modes). `loop` outlives the fade.
  void animateAlphaValue(double alpha, double duration, TimingFunction timing, RunLoop& loop,
                         std::function<void()> completion = {});

  const std::shared_ptr<View>& contentView() const { return contentView_; }
  // The view fills the window and moves into it.
  void setContentView(std::shared_ptr<View> view);
  View* firstResponder() const { return firstResponder_; }
  void makeFirstResponder(View* view) { firstResponder_ = view; }

  // A left press located in the window: to the view under it, which takes
  // the first click into an inactive application only if it accepts it.
  void sendEvent(const Event& event);

  Point convertPointToScreen(Point p) const { return p + frame_.origin; }
  Point convertPointFromScreen(Point p) const { return p - frame_.origin; }
  Rect convertRectToScreen(const Rect& r) const { return {convertPointToScreen(r.origin), r.size}; }

  // 0 until a deferred window first goes on screen.
  std::int64_t windowNumber() const { return windowNumber_; }
  bool isVisible() const;
  void orderFront();
  void orderOut();
  // Above or below the window numbered `relativeTo` (in front of or behind
  // all of its level when 0 or not on screen); kOut orders out.
  void orderWindow(WindowOrderingMode mode, std::int64_t relativeTo);
  bool isMiniaturized() const { return miniaturized_; }
  // Miniaturizing takes the window and its children off screen; restoring
  // brings them back.
  void miniaturize();
  void deminiaturize();

  // A child window stays directly above its parent, goes off and on screen
  // with it, and moves with it.
  Window* parentWindow() const { return parent_; }
  std::vector<std::shared_ptr<Window>> childWindows() const;
  void addChildWindow(const std::shared_ptr<Window>& child, WindowOrderingMode mode);
  void removeChildWindow(Window& child);

  // Holds back screen updates until the next layer flush; counted only, as
  // nothing here draws.
  void disableScreenUpdatesUntilFlush() { ++screenUpdateHolds_; }
  std::uint64_t screenUpdateHoldCount() const { return screenUpdateHolds_; }

 private:
  friend class WindowServer;
  friend struct WindowServerTestAccess;

  struct AlphaFade {
    double from, to, beginTime, duration;
    TimingFunction timing;
    RunLoop* loop;
  };

  void takeWindowNumber();
  // Lists the window in front of position `index`, its children above it.
  void showAt(std::size_t index);
  // Takes the window off screen; its children come back when it does.
  void hideFromScreen();
  void moveChildren(Point delta);

  Rect frame_;
  std::uint64_t styleMask_;
  BackingStoreType backing_;
  std::int64_t level_ = 0;
  std::string title_;
  bool opaque_ = true;
  Color backgroundColor_ = Color::white(0.93);
  bool hasShadow_ = true;
  bool acceptsMouseMovedEvents_ = false;
  bool hidesOnDeactivate_ = false;
  bool movableByWindowBackground_ = false;
  bool movable_ = true;
  std::uint64_t collectionBehavior_ = 0;
  bool ignoresMouseEvents_ = false;
  double alpha_ = 1;
  std::optional<AlphaFade> fade_;
  std::shared_ptr<View> contentView_;
  View* firstResponder_ = nullptr;
  std::int64_t windowNumber_ = 0;
  bool miniaturized_ = false;
  bool returnsWithParent_ = false;  // went off screen with its parent
  Window* parent_ = nullptr;         // cleared by the parent when it goes
  std::vector<std::weak_ptr<Window>> children_;
  std::uint64_t screenUpdateHolds_ = 0;
};

}  // namespace korvo::platform
