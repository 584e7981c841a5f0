// Gestures played as mouse events through the window server on the host's
// clock: a press on a card is a click or, once it has moved 4 pt, a drag of
// the whole stack that throws it to a corner; hover chrome follows the
// pointer and its buttons report to the script side.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "apps/desktop/native/pipdeck/stack_animation.h"
#include "apps/desktop/native/pipdeck/tests/host_fixture.h"
#include "platform/window_server/testing/screen_log.h"
#include "platform/window_server/window_server.h"

namespace korvo::pipdeck::testing {
namespace {

using platform::EventType;
using platform::testing::RectNear;

constexpr EventType kDown = EventType::kLeftMouseDown;
constexpr EventType kDrag = EventType::kLeftMouseDragged;
constexpr EventType kUp = EventType::kLeftMouseUp;
constexpr EventType kMove = EventType::kMouseMoved;

// Three 200 x 120 cards at the bottom-right corner of the owner's content, on
// screen at (1036, 114), (1060, 90) and (1084, 66), the last in front, in a
// panel at (1016, 46, 288, 208).
class GestureTest : public HostFixture {
 protected:
  void SetUp() override {
    back = addCard("back", "S", {200, 120}, "t1");
    middle = addCard("middle", "S", {200, 120}, "t2");
    front = addCard("front", "S", {200, 120}, "t3");
    layOut("S", {0, 0, 1200, 800});
    advance(1);
    ASSERT_EQ(screenFrameOf(front), Rect(1084, 66, 200, 120));
  }

  // Where on the screen a button of the hover chrome shows.
  Rect onScreen(const platform::View& button) const {
    return host->panel->convertRectToScreen(button.convertRectToWindow(button.bounds()));
  }

  // A click at `p`: down and up at once.
  void click(Point p) { play({{kDown, p, 0}, {kUp, p, 0.05}}); }

  std::string back, middle, front;
  const Point onFront{1184, 126};
};

TEST_F(GestureTest, APressThatStaysWithin4PtIsAClickAnd4PtStartsADrag) {
  const struct {
    Point move;
    bool drags;
  } cases[] = {{{3, 0}, false}, {{2, 2.5}, false}, {{4, 0}, true}, {{0, -4}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.move.x << ", " << c.move.y);
    actions.clear();
    const Rect panel = host->panel->frame();
    play({{kDown, onFront, 0}, {kDrag, onFront + c.move, 0.02}, {kUp, onFront + c.move, 0.04}});
    if (c.drags) {
      EXPECT_TRUE(actions.empty());
      EXPECT_TRUE(host->presentationSnapActive);  // thrown back to its corner
    } else {
      // A click on the front bitmap card asks for its browser.
      EXPECT_EQ(actions, (std::vector<HostAction>{{"S", "", "front", "", 0, 0}}));
      EXPECT_EQ(host->panel->frame(), panel);
    }
    advance(2);
    EXPECT_EQ(screenFrameOf(front), Rect(1084, 66, 200, 120));
  }
}

TEST_F(GestureTest, TheThrowIsTheSmoothedPointerSpeedUnlessTheReleaseIsStale) {
  // The first step's speed counts from the press: 0.35 (-10, 5) / 0.02, then
  // each step keeps 0.65 of the speed and adds 0.35 of its own.
  Point expected = Point{-10, 5} * (0.35 / 0.02);
  expected = expected * 0.65 + Point{-20, 10} * (0.35 / 0.02);
  expected = expected * 0.65 + Point{-30, 15} * (0.35 / 0.02);
  for (const auto& [releaseAfter, thrown] : {std::pair{0.05, expected}, std::pair{0.2, Point{}}}) {
    play({{kDown, onFront, 0},
          {kDrag, onFront + Point{-10, 5}, 0.02},
          {kDrag, onFront + Point{-30, 15}, 0.04},
          {kDrag, onFront + Point{-60, 30}, 0.06},
          {kUp, onFront + Point{-60, 30}, 0.06 + releaseAfter}});
    ASSERT_TRUE(host->presentationSnapActive);
    const Point v = host->snapTrajectories.at(front).initialVelocity;
    EXPECT_NEAR(v.x, thrown.x, 1e-9) << releaseAfter;
    EXPECT_NEAR(v.y, thrown.y, 1e-9) << releaseAfter;
    advance(2);
  }
}

TEST_F(GestureTest, TheFrontCardFollowsThePointerOneToOneAndTheOthersTrail) {
  platform::testing::ScreenLog log(manual.loop);
  const Rect frontStart = screenFrameOf(front), middleStart = screenFrameOf(middle);
  const std::vector<Point> path = {{-10, 0}, {-50, 20}, {-120, 60}, {-200, 90}};
  std::vector<MouseStep> steps = {{kDown, onFront, 0}};
  for (std::size_t i = 0; i < path.size(); ++i) steps.push_back({kDrag, onFront + path[i], 0.02 * double(i + 1)});
  steps.push_back({kUp, onFront + path.back(), 0.3});
  play(steps);

  const auto shown = log.framesOf(*host->attachments.at(front)->rootLayer);
  std::vector<Rect> expected;
  for (const Point& p : path) expected.push_back(frontStart.offsetBy(p.x, p.y));
  // Each drag step reached the screen with the front card under the pointer.
  auto at = shown.begin();
  for (const Rect& frame : expected) {
    at = std::find_if(at, shown.end(), [&](const Rect& s) { return (s.origin - frame.origin).length() < 1e-9; });
    ASSERT_NE(at, shown.end()) << "no frame at " << frame.minX() << ", " << frame.minY();
  }
  // The card behind lags: after the first step it has not moved the whole way.
  const auto middleShown = log.framesOf(*host->attachments.at(middle)->rootLayer);
  const bool lagged = std::any_of(middleShown.begin(), middleShown.end(), [&](const Rect& s) {
    return s.minX() > middleStart.minX() - 10 && s.minX() < middleStart.minX();
  });
  EXPECT_TRUE(lagged);
}

TEST_F(GestureTest, CardsNeverLeaveTheEnlargedPanelInASeededRandomDrag) {
  addCard("fourth", "S", {200, 120});
  host->applyLayout(host->presentationLayouts.at("S"), false);
  platform::testing::ScreenLog log(manual.loop);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> jump(-120, 120), pause(0.001, 0.06);
  std::vector<MouseStep> steps = {{kDown, onFront, 0}};
  Point p = onFront;
  double t = 0;
  for (int i = 0; i < 300; ++i) {
    p = p + Point{jump(random), jump(random)};
    t += pause(random);
    steps.push_back({kDrag, p, t});
  }
  steps.push_back({kUp, p, t + 0.5});
  play(steps);
  std::size_t checked = 0;
  for (const auto& frame : log.frames()) {
    for (const auto& window : frame.windows) {
      if (window.windowNumber != host->panel->windowNumber()) continue;
      for (const auto& layer : window.layers) {
        if (layer.opacity <= 0 || layer.frame.width() < 100) continue;  // the chrome buttons
        const Rect inside = window.frame.intersection(layer.frame);
        EXPECT_THAT(inside, RectNear(layer.frame, 1e-6));
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 300u * 4);
  for (const auto& [key, offset] : host->followerMotion.offsets()) EXPECT_LE(offset.length(), 192 + 1e-9);
}

TEST_F(GestureTest, AClickOnABackCardBringsItToTheFrontThenASecondClickAsksForItsBrowser) {
  click({1045, 200});  // the back card's strip left of the others
  EXPECT_EQ(host->presentationOrder.back(), back);
  EXPECT_NE(host->attachments.at(back)->rootLayer->animationForKey(kStackPositionAnimation), nullptr);
  EXPECT_TRUE(actions.empty());
  advance(1);
  click(screenFrameOf(back).center());
  EXPECT_EQ(actions, (std::vector<HostAction>{{"S", "", "back", "", 0, 0}}));
}

TEST_F(GestureTest, TheMoreButtonOpensTheMenuAnchoredFromTheTopOfThePrimaryScreen) {
  play({{kMove, onFront, 0}});
  ASSERT_EQ(host->contentView->hoveredPresentationID, front);
  const Rect more = onScreen(*host->contentView->moreButton);
  EXPECT_EQ(more, Rect(1136, 142, 28, 28));
  click(more.center());
  // The button's bottom-left corner, 4 pt lower, measured down from y = 900.
  EXPECT_EQ(actions, (std::vector<HostAction>{{"S", "menu", "", "", 1136, 900 - 138}}));
  EXPECT_TRUE(host->contentView->menuOpen);

  // While it is open the hover stays on its card, even when the pointer
  // goes over another card or leaves the panel.
  play({{kMove, {1045, 200}, 0}, {kMove, {500, 500}, 0.05}});
  EXPECT_EQ(host->contentView->hoveredPresentationID, front);
  EXPECT_EQ(host->contentView->hoverOverlayLayer->opacity(), 1);

  // A drag with the menu open closes it, once.
  play({{kDown, onFront, 0}, {kDrag, onFront + Point{-30, 0}, 0.02}, {kUp, onFront + Point{-30, 0}, 0.04}});
  EXPECT_EQ(actions, (std::vector<HostAction>{{"S", "menu", "", "", 1136, 900 - 138}, {"S", "dismissMenu", "", "", 0, 0}}));
  EXPECT_FALSE(host->contentView->menuOpen);
}

TEST_F(GestureTest, TheCloseButtonHidesOnlyTheTurnOfACardOfTheActiveSession) {
  const struct {
    const char* activeSession;
    const char* turn;
    bool reports;
  } cases[] = {{"S", "t3", true}, {"S", "", false}, {"other", "t3", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.activeSession << " / " << c.turn);
    actions.clear();
    host->activeSessionID = c.activeSession;
    host->attachments.at(front)->turnID = c.turn;
    host->noteCardChanged(front);
    play({{kMove, {500, 500}, 0}, {kMove, onFront, 0.01}});
    click(onScreen(*host->contentView->closeButton).center());
    const std::vector<HostAction> expected =
        c.reports ? std::vector<HostAction>{{"S", "turn", "", "t3", 0, 0}} : std::vector<HostAction>{};
    EXPECT_EQ(actions, expected);
  }
}

TEST_F(GestureTest, HoverFollowsThePointerAndLeavesWithIt) {
  play({{kMove, {500, 500}, 0}, {kMove, {1045, 200}, 0.01}});
  EXPECT_EQ(host->contentView->hoveredPresentationID, back);
  EXPECT_EQ(host->contentView->hoverOverlayLayer->superlayer(), host->attachments.at(back)->rootLayer.get());
  play({{kMove, onFront, 0}});
  EXPECT_EQ(host->contentView->hoveredPresentationID, front);
  EXPECT_EQ(platform::WindowServer::shared().currentCursor(), platform::Cursor::kPointingHand);
  play({{kMove, {500, 500}, 0}});
  EXPECT_EQ(host->contentView->hoveredPresentationID, "");
  EXPECT_EQ(host->contentView->hoverOverlayLayer->opacity(), 0);
  EXPECT_EQ(platform::WindowServer::shared().currentCursor(), platform::Cursor::kArrow);
}

TEST_F(GestureTest, APressOnTheMarginIsIgnoredAndOneOnACardStopsTheSpring) {
  layOut("S", {0, 0, 1100, 800});  // the panel springs 100 pt left
  ASSERT_TRUE(host->snapAnimationTimer.has_value());
  const Point margin = host->panel->frame().origin + Point{5, 5};
  click(margin);
  EXPECT_TRUE(host->snapAnimationTimer.has_value());
  EXPECT_TRUE(actions.empty());
  const Point onCard = screenFrameOf(front).center();
  play({{kDown, onCard, 0}, {kUp, onCard, 0.01}});
  EXPECT_FALSE(host->snapAnimationTimer.has_value());
  EXPECT_EQ(actions.size(), 1u);  // the click still counts
}

TEST_F(GestureTest, ACardPublishedDuringADragLeavesTheDragGoingAndAValidStackAfter) {
  std::string published;
  manual.loop.addTimer(platform::fromSeconds(0.05), false, platform::RunLoopMode::kCommon, [&] {
    ASSERT_TRUE(host->upsertBitmapPresentation("late", "S", "t4", pictureOf(64, 48), 0));
    published = *KorvoRemoteHostedPIPHost::presentationKeyForProviderID("browser-use", "late");
  });
  // Where the panel is right after the publish and between the drag steps
  // after it.
  std::vector<Point> origins;
  for (const double at : {0.055, 0.07, 0.09}) {
    manual.loop.addTimer(platform::fromSeconds(at), false, platform::RunLoopMode::kCommon,
                         [&] { origins.push_back(host->panel->frame().origin); });
  }
  play({{kDown, onFront, 0},
        {kDrag, onFront + Point{-100, 50}, 0.02},
        {kDrag, onFront + Point{-200, 100}, 0.04},
        {kDrag, onFront + Point{-300, 150}, 0.06},
        {kDrag, onFront + Point{-400, 200}, 0.08},
        {kUp, onFront + Point{-400, 200}, 0.3}});
  ASSERT_FALSE(published.empty());
  ASSERT_EQ(origins.size(), 3u);
  // Still with the pointer, step for step, from wherever the new layout
  // left the panel.
  EXPECT_EQ(origins[1] - origins[0], (Point{-100, 50}));
  EXPECT_EQ(origins[2] - origins[1], (Point{-100, 50}));

  advance(3);
  EXPECT_FALSE(host->contentView->dragging);
  EXPECT_FALSE(host->followerMotion.isActive());
  const auto stack = host->stackLayoutForLayout(*host->presentationLayouts.at("S"), host->preferredCorner);
  ASSERT_TRUE(stack.has_value());
  EXPECT_EQ(stack->presentationFrames.size(), 4u);
  EXPECT_EQ(host->panel->frame(), stack->panelFrame);
  for (const auto& [key, frame] : stack->presentationFrames) {
    EXPECT_THAT(host->localFrameForPresentationID(key), RectNear(frame, 1e-9)) << key;
  }
}


// Script runs while the mouse is tracked and may change the stack under the
// drag; whatever it did, the drop leaves no motion running and the cards
// that still show at rest in their stack.
struct ChangeDuringDrag {
  const char* name;
  void (*change)(KorvoRemoteHostedPIPHost& host);
};

void PrintTo(const ChangeDuringDrag& c, std::ostream* os) { *os << c.name; }

class ChangeDuringDragTest : public GestureTest, public ::testing::WithParamInterface<ChangeDuringDrag> {};

TEST_P(ChangeDuringDragTest, TheDropLeavesNoMotionAndAValidStack) {
  manual.loop.addTimer(platform::fromSeconds(0.05), false, platform::RunLoopMode::kCommon,
                       [&] { GetParam().change(*host); });
  play({{kDown, onFront, 0},
        {kDrag, onFront + Point{-100, 50}, 0.02},
        {kDrag, onFront + Point{-200, 100}, 0.04},
        {kDrag, onFront + Point{-300, 150}, 0.06},
        {kUp, onFront + Point{-300, 150}, 0.08}});
  advance(3);
  EXPECT_FALSE(host->contentView->dragging);
  EXPECT_FALSE(host->followerMotion.isActive());
  EXPECT_FALSE(host->snapAnimationTimer.has_value());
  if (!host->panel || !host->panel->isVisible()) return;
  EXPECT_FALSE(host->panel->allowsUnconstrainedFrame);
  const auto stack = host->stackLayoutForLayout(*host->presentationLayouts.at("S"), host->preferredCorner);
  ASSERT_TRUE(stack.has_value());
  EXPECT_EQ(host->panel->frame(), stack->panelFrame);
  for (const auto& [key, frame] : stack->presentationFrames) {
    EXPECT_EQ(host->localFrameForPresentationID(key), frame) << key;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangeDuringDragTest,
    ::testing::Values(
        ChangeDuringDrag{"RemoveTheDraggedCard", [](KorvoRemoteHostedPIPHost& h) { h.removeBitmapPresentation("front"); }},
        ChangeDuringDrag{"RemoveEveryCard",
                         [](KorvoRemoteHostedPIPHost& h) { h.removeAllPresentationsForProviderID(std::nullopt); }},
        ChangeDuringDrag{"StopTheHost", [](KorvoRemoteHostedPIPHost& h) { h.stopHost(); }},
        ChangeDuringDrag{"MoveACardToAnotherSession",
                         [](KorvoRemoteHostedPIPHost& h) {
                           h.upsertBitmapPresentation("back", "T", "t1", pictureOf(300, 100), 0);
                         }},
        ChangeDuringDrag{"ClearTheLayout",
                         [](KorvoRemoteHostedPIPHost& h) { h.clearPresentationLayoutForSessionID("S"); }}),
    [](const ::testing::TestParamInfo<ChangeDuringDrag>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace korvo::pipdeck::testing
