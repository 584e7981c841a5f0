// Events played into the window server on a test's clock: presses reach the
// view under them, a tracking loop takes its events in order with time
// stepped to each, pointer moves reach tracking areas, buttons click, and
// the screen log shows what reached the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/geometry/testing/geometry_printing.h"
#include "platform/layer_tree/media_time.h"
#include "platform/layer_tree/transaction.h"
#include "platform/runloop/testing/manual_loop.h"
#include "platform/window_server/application.h"
#include "platform/window_server/button.h"
#include "platform/window_server/panel.h"
#include "platform/window_server/testing/screen_log.h"
#include "platform/window_server/testing/window_server_testing.h"
#include "platform/window_server/window.h"
#include "platform/window_server/window_server.h"

namespace korvo::platform {
namespace {

using testing::mouseEvent;

// What a tracking loop takes: drags and the release, while moves and other presses stay queued.
constexpr std::uint64_t kDraggedOrUp =
    eventMaskOf(EventType::kLeftMouseDragged) | eventMaskOf(EventType::kLeftMouseUp);

// One event as a view received it; comparing clock with timestamp shows whether time was stepped
// to the event.
struct Seen {
  EventType type;
  Point location;
  double timestamp;
  double clock;  // the loop's media time when the event arrived
  friend bool operator==(const Seen&, const Seen&) = default;
};

// A view that keeps what reaches it and, when asked, tracks a press until
// the button goes up.
class RecordingView final : public View {
 public:
  // note reads this loop's clock, which need not be the main loop's.
  RecordingView(const Rect& frame, RunLoop& loop) : View(frame), loop_(loop) {}

  // Cleared by a test, this makes the view refuse the click that only activates an inactive
  // application.
  bool acceptsFirstMouse(const Event*) const override { return takesFirstMouse; }
  // With tracks set, this acts like a control's press: a nested loop takes drags until the
  // release, noting each one.
  void mouseDown(const Event& event) override {
    note(event);
    if (!tracks) return;
    for (;;) {
      const Event next = Application::shared().nextEventMatchingMask(kDraggedOrUp, RunLoopMode::kEventTracking);
      note(next);
      if (next.type == EventType::kLeftMouseUp) return;
    }
  }
  void mouseMoved(const Event& event) override { note(event); }
  void mouseEntered(const Event& event) override { note(event); }
  void mouseExited(const Event& event) override { note(event); }
  // Counts calls so that tests can see when the view's tracking areas are rebuilt.
  void updateTrackingAreas() override { ++trackingAreaUpdates; }

  bool takesFirstMouse = true;
  bool tracks = false;
  int trackingAreaUpdates = 0;
  std::vector<Seen> seen;

 private:
  void note(const Event& event) {
    seen.push_back({event.type, event.location, event.timestamp, mediaTime(loop_.now())});
  }
  RunLoop& loop_;
};

class EventDeliveryTest : public ::testing::Test {
 protected:
  EventDeliveryTest() {
    // The clock starts at 50 s, and media time then reads 50, so events timed 50 or 51 need no
    // wait or a one-second step.
    manual.clock->set(TimePoint(std::chrono::seconds(50)));
    // From here on, waits step this clock instead of running on real time.
    testing::deliverEventsOn(manual.loop, manual.clock);
    window->orderFront();
    view = std::make_shared<RecordingView>(Rect(50, 50, 100, 100), manual.loop);
    window->contentView()->addSubview(view);
  }
  // The application and the window server are process-wide, so each test must leave them as it
  // found them.
  ~EventDeliveryTest() override { testing::resetWindowServer(); }

  double now() const { return mediaTime(manual.loop.now()); }
  void post(EventType type, Point p, double time) { Application::shared().postEvent(mouseEvent(type, p, time)); }

  ManualLoop manual;
  // A non-activating panel whose content starts at screen (100, 100), 400 by 300; clicks into it
  // leave the application inactive.
  std::shared_ptr<Window> window = std::make_shared<Panel>(
      Rect(100, 100, 400, 300), window_style::kNonactivatingPanel, BackingStoreType::kBuffered, false);
  // Placed at window (50, 50), 100 square, so screen (160, 170), window (60, 70), falls inside it.
  std::shared_ptr<RecordingView> view;
};

TEST_F(EventDeliveryTest, APressReachesTheViewUnderItInItsWindowsCoordinates) {
  post(EventType::kLeftMouseDown, {160, 170}, 50);
  post(EventType::kLeftMouseDown, {10, 10}, 50);    // on no window
  post(EventType::kLeftMouseDown, {110, 110}, 50);  // on the content view, which refuses a first click
  EXPECT_TRUE(view->seen.empty());                  // nothing before the loop turns
  // The first delivery takes all three presses; the pointer ends at the last one.
  manual.loop.pump();
  // (160, 170) less the window origin (100, 100); the clock reads 50, the press's own time, so
  // there was no wait.
  EXPECT_EQ(view->seen, (std::vector<Seen>{{EventType::kLeftMouseDown, {60, 70}, 50, 50}}));
  EXPECT_EQ(WindowServer::shared().mouseLocation(), (Point{110, 110}));
  EXPECT_FALSE(Application::shared().isActive());  // a non-activating panel
}

TEST_F(EventDeliveryTest, TheFirstClickIntoAnInactiveApplicationNeedsAViewThatTakesIt) {
  // A titled window, so a press activates the application; its view fills the content and refuses
  // a first click.
  auto titled = std::make_shared<Window>(Rect(600, 100, 200, 200), window_style::kTitled,
                                         BackingStoreType::kBuffered, false);
  titled->orderFront();
  auto inside = std::make_shared<RecordingView>(Rect(0, 0, 200, 200), manual.loop);
  inside->takesFirstMouse = false;
  titled->contentView()->addSubview(inside);
  // Screen (700, 200) is (100, 100) inside the titled window.
  post(EventType::kLeftMouseDown, {700, 200}, 50);
  post(EventType::kLeftMouseDown, {700, 200}, 51);
  manual.loop.pump();
  // The first click only activated the application; the second acts.
  ASSERT_EQ(inside->seen.size(), 1u);
  EXPECT_EQ(inside->seen[0].timestamp, 51);
  EXPECT_TRUE(Application::shared().isActive());
}

TEST_F(EventDeliveryTest, ATrackingLoopTakesItsEventsInOrderWithCommonTimersFiringBetween) {
  view->tracks = true;
  int commonTicks = 0;
  std::size_t seenWhenDefaultFired = 0;
  // A repeating common timer at 60 Hz and a one-shot default-mode timer at 10 ms; the tracking
  // loop's mode lets only the common one fire.
  manual.loop.addTimer(fromSeconds(1.0 / 60), true, RunLoopMode::kCommon, [&] { ++commonTicks; });
  manual.loop.addTimer(fromSeconds(0.01), false, RunLoopMode::kDefault,
                       [&] { seenWhenDefaultFired = view->seen.size(); });
  const double t0 = now();
  // The press at t0 needs no wait; the view then takes the drags and the release itself in its
  // tracking loop.
  post(EventType::kLeftMouseDown, {160, 170}, t0);
  post(EventType::kLeftMouseDragged, {170, 170}, t0 + 0.05);
  post(EventType::kMouseMoved, {180, 170}, t0 + 0.06);  // not taken: stays queued
  post(EventType::kLeftMouseDragged, {190, 175}, t0 + 0.1);
  post(EventType::kLeftMouseUp, {190, 175}, t0 + 0.2);
  manual.loop.pump();
  ASSERT_EQ(view->seen.size(), 4u);
  // Screen-located as queued, each handed over at its own time.
  EXPECT_EQ(view->seen[1], (Seen{EventType::kLeftMouseDragged, {170, 170}, t0 + 0.05, t0 + 0.05}));
  // The move at t0 + 0.06 is skipped, so the third event seen is the drag at t0 + 0.1.
  EXPECT_EQ(view->seen[2].location, (Point{190, 175}));
  EXPECT_NEAR(view->seen[3].clock, t0 + 0.2, 1e-9);
  // The common timer kept firing throughout the nested tracking runs.
  EXPECT_EQ(commonTicks, 11);             // every 1/60 s before the release
  EXPECT_EQ(seenWhenDefaultFired, 4u);  // held back until the loop ended
  EXPECT_EQ(WindowServer::shared().mouseLocation(), (Point{180, 170}));  // the move came after
}

TEST_F(EventDeliveryTest, RealTimeDeliveryWaitsForTheEventsTime) {
  RunLoop loop;
  ASSERT_TRUE(loop.claimCurrentThread());
  // Switches this test to real time on its own loop, which must belong to this thread.
  testing::deliverEventsInRealTimeOn(loop);
  auto realView = std::make_shared<RecordingView>(Rect(0, 0, 400, 300), loop);
  window->contentView()->addSubview(realView);
  const double start = mediaTime(loop.now());
  // 30 ms ahead on the real clock, so delivery has to wait for it.
  post(EventType::kLeftMouseDown, {150, 150}, start + 0.03);
  loop.pump();
  ASSERT_EQ(realView->seen.size(), 1u);
  // At least, not equal: a real wait can overshoot.
  EXPECT_GE(realView->seen[0].clock, start + 0.03);
}

TEST_F(EventDeliveryTest, PointerMovesEnterMoveInAndLeaveATrackingArea) {
  EXPECT_EQ(view->trackingAreaUpdates, 1);  // on going into the window
  // Moving the view rebuilds its tracking areas again; it now spans window x 40 to 140 and y 50 to
  // 150.
  view->setFrame({40, 50, 100, 100});
  EXPECT_EQ(view->trackingAreaUpdates, 2);
  view->addTrackingArea(std::make_shared<TrackingArea>(
      TrackingArea{{}, tracking_options::kMouseEnteredAndExited | tracking_options::kMouseMoved |
                           tracking_options::kActiveAlways | tracking_options::kInVisibleRect}));
  const double t = now();
  // Screen (120, 120), window (20, 20), is outside the view; (150, 160) enters it at window (50,
  // 60); (160, 170) moves within it.
  for (const Point p : {Point{120, 120}, Point{150, 160}, Point{160, 170}}) post(EventType::kMouseMoved, p, t);
  manual.loop.pump();
  // A window in front covers the view: the pointer leaves it there too.
  auto cover = std::make_shared<Window>(Rect(150, 150, 50, 50), 0, BackingStoreType::kBuffered, false);
  cover->orderFront();
  // (160, 170) is now under the cover, so the pointer leaves; (170, 210) is above the cover but
  // over the view, so it enters again; (300, 300), window (200, 200), is outside the view.
  for (const Point p : {Point{160, 170}, Point{170, 210}, Point{300, 300}}) post(EventType::kMouseMoved, p, t);
  manual.loop.pump();
  std::vector<std::pair<EventType, Point>> got;
  for (const Seen& s : view->seen) got.emplace_back(s.type, s.location);
  EXPECT_EQ(got, (std::vector<std::pair<EventType, Point>>{{EventType::kMouseEntered, {50, 60}},
                                                          {EventType::kMouseMoved, {60, 70}},
                                                          {EventType::kMouseExited, {60, 70}},
                                                          {EventType::kMouseEntered, {70, 110}},
                                                          {EventType::kMouseExited, {200, 200}}}));
}

TEST_F(EventDeliveryTest, AButtonClicksOnlyWhenReleasedOverIt) {
  Application::shared().activate();  // a plain button takes no first click
  // Window (200, 200), 28 square: screen (310, 310), window (210, 210), is inside it, and screen
  // (400, 312), window (300, 212), is outside.
  auto button = std::make_shared<Button>(Rect(200, 200, 28, 28));
  int clicks = 0;
  bool highlightedWhileDragging = false;
  button->setAction([&] { ++clicks; });
  window->contentView()->addSubview(button);
  // Fires at 50 ms, during the first tracking loop and after the 40 ms drag that stays over the
  // button.
  manual.loop.addTimer(fromSeconds(0.05), false, RunLoopMode::kCommon,
                       [&] { highlightedWhileDragging = button->isHighlighted(); });
  const double t = now();
  // The first press is released over the button and clicks; the second is dragged off and released
  // outside, so only one click counts.
  post(EventType::kLeftMouseDown, {310, 310}, t);
  post(EventType::kLeftMouseDragged, {312, 312}, t + 0.04);
  post(EventType::kLeftMouseUp, {312, 312}, t + 0.1);
  post(EventType::kLeftMouseDown, {310, 310}, t + 0.2);
  post(EventType::kLeftMouseDragged, {400, 312}, t + 0.3);
  post(EventType::kLeftMouseUp, {400, 312}, t + 0.4);
  manual.loop.pump();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(highlightedWhileDragging);
  // The highlight is cleared after every tracking loop, whether or not it clicked.
  EXPECT_FALSE(button->isHighlighted());
}

TEST_F(EventDeliveryTest, TheCursorIsTheOneUnderThePointer) {
  // The cursor rect covers the whole view: (160, 170) is over it, and (120, 120), window (20, 20),
  // is not.
  view->addCursorRect(view->bounds(), Cursor::kPointingHand);
  post(EventType::kMouseMoved, {160, 170}, now());
  manual.loop.pump();
  EXPECT_EQ(WindowServer::shared().currentCursor(), Cursor::kPointingHand);
  post(EventType::kMouseMoved, {120, 120}, now());
  manual.loop.pump();
  EXPECT_EQ(WindowServer::shared().currentCursor(), Cursor::kArrow);
}

TEST_F(EventDeliveryTest, TheScreenLogKeepsEachChangeOnceAtFlushesAndPassEnds) {
  view->setWantsLayer(true);
  auto layer = std::make_shared<Layer>();
  {
    Transaction::begin();
    // With actions disabled, the frame change starts no animation, so the presentation equals the
    // model frame.
    Transaction::setDisableActions(true);
    window->contentView()->setWantsLayer(true);
    window->contentView()->layer()->addSublayer(layer);
    layer->setFrame({10, 20, 30, 40});
    Transaction::commit();
  }
  // Created after the setup commit, so it records only later flushes and pass ends.
  testing::ScreenLog log(manual.loop);
  // The first frame: the layer at window (10, 20), which is screen (110, 120).
  Transaction::flush();
  manual.loop.pump();  // nothing changed since the flush: no new frame
  ASSERT_EQ(log.frames().size(), 1u);
  // Moves the window 100 to the right, which moves the layer to screen (210, 120); the next pass
  // end records that frame.
  window->setFrame({200, 100, 400, 300}, false);
  manual.loop.pump();
  EXPECT_EQ(log.framesOf(*layer), (std::vector<Rect>{{110, 120, 30, 40}, {210, 120, 30, 40}}));
  EXPECT_EQ(log.frames().back().windows.front().frame, Rect(200, 100, 400, 300));
}

}  // namespace
}  // namespace korvo::platform
