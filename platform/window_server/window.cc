/*
 * Keeps a window's state in step with the shared window server. Showing inserts the window into
 * the server's front-to-back order and puts its children directly in front of it. Hiding removes
 * it and its visible children, and marks those children to come back with it. A frame change
 * resizes the content view and moves the child windows by the same offset. Alpha is either a
 * stored value or is computed from a running fade's start time on a run loop's clock. The parent
 * link is a raw pointer and the child list holds weak pointers; the destructor and
 * removeChildWindow clear both sides.
 */
#include "platform/window_server/window.h"

#include <algorithm>

#include "platform/layer_tree/media_time.h"
#include "platform/window_server/application.h"
#include "platform/window_server/window_server.h"

namespace korvo::platform {

Window::Window(const Rect& contentRect, std::uint64_t styleMask, BackingStoreType backing, bool defer)
    : frame_(contentRect), styleMask_(styleMask), backing_(backing) {
  // A deferred window keeps number 0 until showAt calls takeWindowNumber.
  if (!defer) takeWindowNumber();
  // Every window starts with an empty content view, so contentView_ is non-null unless a caller
  // later sets null.
  setContentView(std::make_shared<View>(Rect{}));
}

Window::~Window() {
  WindowServer::shared().remove(*this);
  if (parent_ != nullptr) {
    // While this window is being destroyed, its own weak entry no longer locks, so the !child test
    // is what removes it; other expired entries are dropped too.
    std::erase_if(parent_->children_, [this](const auto& weak) {
      const auto child = weak.lock();
      return !child || child.get() == this;
    });
  }
  // Children are left as top-level windows; they are neither hidden nor destroyed.
  for (const auto& child : childWindows()) child->parent_ = nullptr;
  if (contentView_) contentView_->moveToWindow(nullptr);
}

void Window::takeWindowNumber() {
  // Numbers come from a server-wide counter starting at 1, so 0 keeps meaning "no number"; a
  // second call does nothing.
  if (windowNumber_ == 0) windowNumber_ = ++WindowServer::shared().lastWindowNumber_;
}

void Window::setFrame(const Rect& frame, bool display) {
  // The offset is taken before frame_ is overwritten. A pure resize such as (10,10,100,100) to
  // (10,10,200,50) gives (0,0) and moves no child.
  const Point delta = frame.origin - frame_.origin;
  frame_ = frame;
  if (contentView_) {
    contentView_->setFrame({{0, 0}, frame.size});
    if (display) contentView_->layoutSubtreeIfNeeded();
  }
  if (delta != Point{}) moveChildren(delta);
}

void Window::moveChildren(Point delta) {
  for (const auto& child : childWindows()) {
    Rect moved = child->frame_.offsetBy(delta.x, delta.y);
    // The server places a child it moves as it would place it on screen.
    if (child->isVisible()) {
      const auto on = child->screen();
      moved = child->constrainFrameRect(moved, on ? &*on : nullptr);
    }
    // This recurses, so grandchildren follow the child's actual shift, which differs from delta
    // once the child was constrained.
    child->setFrame(moved, true);
  }
}

Rect Window::constrainFrameRect(const Rect& frame, const Screen* screen) const {
  if (screen == nullptr) return frame;
  const Rect& visible = screen->visibleFrame;
  double dy = 0;
  // Example: visible maxY 875 and a frame with maxY 1000 give dy -125. A frame with maxY -50 below
  // a visible minY of 0 gives dy 50.
  if (frame.maxY() > visible.maxY()) dy = visible.maxY() - frame.maxY();
  if (frame.maxY() < visible.minY()) dy = visible.minY() - frame.maxY();
  return frame.offsetBy(0, dy);
}

std::optional<Screen> Window::screen() const {
  std::optional<Screen> best;
  double bestArea = 0;
  for (const Screen& candidate : screens()) {
    const Rect common = candidate.frame.intersection(frame_);
    const double area = common.width() * common.height();
    // Because the comparison is strict and starts at 0, a screen sharing no area is never chosen,
    // and on a tie the earlier screen wins.
    if (area > bestArea) {
      bestArea = area;
      best = candidate;
    }
  }
  return best;
}

double Window::alphaValue() const {
  if (!fade_) return alpha_;
  const double now = mediaTime(fade_->loop->now());
  // A non-positive duration shows the target at once, which also keeps the division below away
  // from zero.
  if (now >= fade_->beginTime + fade_->duration || fade_->duration <= 0) return fade_->to;
  // Example: begin 10, duration 2, now 11 gives progress 0.5. With a linear timing, from 0 and to
  // 1, the result is 0.5.
  const double eased = fade_->timing.valueAt((now - fade_->beginTime) / fade_->duration);
  return fade_->from + (fade_->to - fade_->from) * eased;
}

void Window::setAlphaValue(double alpha) {
  // The timer already scheduled still fires and runs its completion; it just finds no matching
  // fade to clear.
  fade_.reset();
  alpha_ = alpha;
}

void Window::animateAlphaValue(double alpha, double duration, TimingFunction timing, RunLoop& loop,
                               std::function<void()> completion) {
  // Read before fade_ is replaced, so a fade started during another one continues from the value
  // showing now.
  const double from = alphaValue();
  // alpha_ holds the target so alphaValue reports it once the fade is cleared.
  alpha_ = alpha;
  fade_ = AlphaFade{from, alpha, mediaTime(loop.now()), duration, timing, &loop};
  loop.addTimer(fromSeconds(duration), false, RunLoopMode::kCommon,
                [weak = weak_from_this(), fade = *fade_, completion = std::move(completion)] {
                  const auto window = weak.lock();
                  // Only this fade ends here; a later one keeps running.
                  if (window && window->fade_ && window->fade_->beginTime == fade.beginTime &&
                      window->fade_->loop == fade.loop) {
                    window->fade_.reset();
                  }
                  // The completion runs even when the window is gone or its fade was replaced.
                  if (completion) completion();
                });
}

void Window::setContentView(std::shared_ptr<View> view) {
  if (contentView_) contentView_->moveToWindow(nullptr);
  contentView_ = std::move(view);
  if (!contentView_) return;
  // A view taken from another tree leaves it before it becomes the root.
  contentView_->removeFromSuperview();
  contentView_->setFrame({{0, 0}, frame_.size});
  contentView_->moveToWindow(this);
}

void Window::sendEvent(const Event& event) {
  if (event.type != EventType::kLeftMouseDown || !contentView_) return;
  Application& application = Application::shared();
  // Read before noteMouseDown, so it reflects the application's state when the press arrived.
  const bool firstMouse = !application.isActive();
  application.noteMouseDown(*this);
  View* view = contentView_->hitTest(event.location);
  if (view == nullptr || (firstMouse && !view->acceptsFirstMouse(&event))) return;
  // The view may leave the window while it handles the press.
  const auto held = view->shared_from_this();
  view->mouseDown(event);
}

bool Window::isVisible() const {
  auto& server = WindowServer::shared();
  // Visible means listed in the server order; indexOf returns order_.size() when the window is
  // absent.
  return server.indexOf(*this) < server.order_.size();
}

void Window::showAt(std::size_t index) {
  auto& server = WindowServer::shared();
  takeWindowNumber();
  // Shown on its own account now, so it no longer waits for its parent.
  returnsWithParent_ = false;
  const auto on = screen();
  frame_ = constrainFrameRect(frame_, on ? &*on : nullptr);
  // The index must be at most order_.size(); callers derive it from the server.
  server.order_.insert(server.order_.begin() + static_cast<std::ptrdiff_t>(index), weak_from_this());
  // Children come back directly above, in the order they were added.
  for (const auto& child : childWindows()) {
    if (child->returnsWithParent_ || child->isVisible()) {
      server.remove(*child);
      // The index is looked up again after each removal. With the parent at 0 and children A then
      // B, the order becomes [A, P] and then [A, B, P].
      child->showAt(server.indexOf(*this));
    }
  }
}

void Window::orderFront() { orderWindow(WindowOrderingMode::kAbove, 0); }

void Window::orderOut() {
  // An explicit order-out also stops the window from coming back with its parent.
  returnsWithParent_ = false;
  hideFromScreen();
}

void Window::hideFromScreen() {
  for (const auto& child : childWindows()) {
    if (child->isVisible()) {
      child->hideFromScreen();
      // The flag is set after the recursive hide, so each child knows to return with this window.
      child->returnsWithParent_ = true;
    }
  }
  WindowServer::shared().remove(*this);
}

void Window::orderWindow(WindowOrderingMode mode, std::int64_t relativeTo) {
  if (mode == WindowOrderingMode::kOut) {
    orderOut();
    return;
  }
  // A miniaturized window stays off screen until deminiaturize.
  if (miniaturized_) return;
  auto& server = WindowServer::shared();
  // Removed first, so the searches below ignore the window's old position.
  server.remove(*this);
  std::size_t index = server.frontIndexForLevel(level_);
  for (std::size_t i = 0; relativeTo != 0 && i < server.order_.size(); ++i) {
    const auto listed = server.order_[i].lock();
    if (listed && listed->windowNumber() == relativeTo) {
      // Example: with order [W5, W7] and relativeTo 7, kAbove gives 1 and kBelow gives 2; the
      // relative index ignores level.
      index = mode == WindowOrderingMode::kAbove ? i : i + 1;
      break;
    }
  }
  showAt(index);
}

void Window::miniaturize() {
  if (miniaturized_) return;
  hideFromScreen();
  miniaturized_ = true;
}

void Window::deminiaturize() {
  if (!miniaturized_) return;
  // Cleared before orderFront, which would return early while the flag is set.
  miniaturized_ = false;
  orderFront();
}

std::vector<std::shared_ptr<Window>> Window::childWindows() const {
  std::vector<std::shared_ptr<Window>> children;
  for (const auto& weak : children_) {
    // Locked copies let callers iterate while children_ changes.
    if (auto child = weak.lock()) children.push_back(std::move(child));
  }
  return children;
}

void Window::addChildWindow(const std::shared_ptr<Window>& child, WindowOrderingMode mode) {
  if (!child || child.get() == this || mode == WindowOrderingMode::kOut) return;
  // Reparenting first detaches the child from its old parent.
  if (child->parent_ != nullptr) child->parent_->removeChildWindow(*child);
  child->parent_ = this;
  children_.push_back(child);
  if (!isVisible()) {
    child->hideFromScreen();
    // With the parent off screen, the child goes off too and waits to return with it.
    child->returnsWithParent_ = true;
  } else {
    auto& server = WindowServer::shared();
    server.remove(*child);
    // kAbove inserts at the parent's index, in front of it; kBelow inserts directly behind it.
    child->showAt(server.indexOf(*this) + (mode == WindowOrderingMode::kBelow ? 1 : 0));
  }
}

void Window::removeChildWindow(Window& child) {
  if (child.parent_ != this) return;
  child.parent_ = nullptr;
  // A removed child no longer comes back with this window.
  child.returnsWithParent_ = false;
  std::erase_if(children_, [&child](const auto& weak) {
    const auto listed = weak.lock();
    return !listed || listed.get() == &child;
  });
}

}  // namespace korvo::platform
