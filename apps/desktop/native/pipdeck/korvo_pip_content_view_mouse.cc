// The content view's mouse: hover that follows the pointer over the cards,
// and the loop that owns the mouse from a press on a card until it goes up,
// telling a click from a drag of the whole stack.
#include "apps/desktop/native/pipdeck/korvo_pip_content_view.h"
#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_host.h"
#include "platform/window_server/application.h"
#include "platform/window_server/window.h"
#include "platform/window_server/window_server.h"

namespace korvo::pipdeck {

using platform::Event;
using platform::EventType;
using platform::Point;

namespace {

// Below 4 pt from the press point (squared) the press is still a click.
constexpr double kDragThresholdSquared = 16;
constexpr double kVelocityKeep = 0.65;
constexpr double kShortestVelocityStep = 0.001;
// A release this long after the last move throws nothing.
constexpr double kStaleRelease = 0.12;
constexpr std::uint64_t kTrackedEvents =
    platform::eventMaskOf(EventType::kLeftMouseDragged) | platform::eventMaskOf(EventType::kLeftMouseUp);

}  // namespace

void KorvoPIPContentView::updateTrackingAreas() {
  platform::View::updateTrackingAreas();
  if (pipTrackingArea) removeTrackingArea(pipTrackingArea);
  namespace options = platform::tracking_options;
  pipTrackingArea = std::make_shared<const platform::TrackingArea>(platform::TrackingArea{
      {}, options::kMouseEnteredAndExited | options::kMouseMoved | options::kActiveAlways | options::kInVisibleRect});
  addTrackingArea(pipTrackingArea);
}

void KorvoPIPContentView::mouseEntered(const Event& event) { mouseMoved(event); }

void KorvoPIPContentView::mouseMoved(const Event& event) {
  if (isHoverSuppressed() || menuOpen) return;
  const auto host = pipHost.lock();
  if (!host) return;
  const std::string key = host->presentationIDAtPoint(event.location);
  if (key == hoveredPresentationID) return;
  hoveredPresentationID = key;
  refreshHoverOverlayFrame();
  setHoverOverlayVisible(!key.empty(), true);
}

void KorvoPIPContentView::mouseExited(const Event&) {
  if (!menuOpen) clearHoverOverlayAnimated(true);
}

void KorvoPIPContentView::mouseDown(const Event& event) {
  const auto self = shared_from_this();  // the loop may outlive the panel's hold on the view
  const auto host = pipHost.lock();
  platform::Window* panel = window();
  if (!host || panel == nullptr) return;
  const std::string key = host->presentationIDAtPoint(event.location);
  if (key.empty()) return;  // the transparent margin: not passed on either
  host->cancelSnapAnimation();

  const auto& server = platform::WindowServer::shared();
  const Point start = server.screenLocationOfEvent(event);
  Point origin = panel->frame().origin;
  Point placed = origin;  // where this loop last put the panel
  double lastTime = event.timestamp;
  Point lastPoint = start;
  Point velocity;
  bool draggingStack = false;
  Event up;
  for (;;) {
    const Event next = platform::Application::shared().nextEventMatchingMask(
        kTrackedEvents, platform::RunLoopMode::kEventTracking);
    if (next.type == EventType::kLeftMouseUp) {
      up = next;
      break;
    }
    const Point p = server.screenLocationOfEvent(next);
    const double dt = next.timestamp - lastTime;
    if (dt > kShortestVelocityStep) velocity = velocity * kVelocityKeep + (p - lastPoint) * ((1 - kVelocityKeep) / dt);
    lastTime = next.timestamp;
    // Main-queue work runs while the mouse is tracked; the panel may have
    // gone meanwhile.
    panel = window();
    if (panel == nullptr) continue;
    if (!draggingStack) {
      const Point d = p - start;
      if (d.x * d.x + d.y * d.y < kDragThresholdSquared) {
        lastPoint = p;
        continue;
      }
      draggingStack = true;
      dragging = true;
      suspendHoverForMotion();
      host->promotePresentationForDraggingID(key);
      host->beginDraggingPanel();  // may enlarge the panel
      origin = panel->frame().origin;
      placed = origin;
    }
    // A layout applied meanwhile (a card published during the drag) may have
    // moved the panel under the cards; the drag goes on from there.
    origin = origin + (panel->frame().origin - placed);
    placed = origin + (p - start);
    host->movePanelToFrame({placed, panel->frame().size}, host->now(), true);
    lastPoint = p;
  }

  if (!draggingStack) {
    host->handleClickPresentationID(key);
    return;
  }
  const Point thrown = up.timestamp - lastTime > kStaleRelease ? Point{} : velocity;
  host->finishDraggingPanelWithVelocity(thrown, key);
  dragging = false;
  reconcileHoverAfterMotion();
}

}  // namespace korvo::pipdeck
