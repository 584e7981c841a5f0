// Dropping a dragged stack: the corner it goes to, the card snap on the
// host's clock from its start (nothing moves on screen) to its end (every
// card at rest in a panel with the ordinary margin), its interruptions, and
// placement at once under reduced motion.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "apps/desktop/native/pipdeck/tests/host_fixture.h"
#include "platform/layer_tree/testing/layer_tree_testing.h"
#include "platform/window_server/testing/screen_log.h"

namespace korvo::pipdeck::testing {
namespace {

using platform::testing::RectNear;

// Each test shows cards with showCards first, then drives the host directly and steps its clock
// with advance. Cards are compared by their screen frames.
class CardSnapTest : public HostFixture {
 protected:
  // `count` cards of 200 x 120 stacked at the bottom-right corner of the
  // owner's whole content; the last one is the front card.
  void showCards(int count, bool reducedMotion = false) {
    for (int i = 0; i < count; ++i) keys.push_back(addCard("p" + std::to_string(i), "S", {200, 120}, "t"));
    layOut("S", {0, 0, 1200, 800}, true, reducedMotion);
    advance(1);
  }

  std::map<std::string, Rect> screenFrames() const {
    std::map<std::string, Rect> frames;
    for (const auto& key : keys) frames[key] = screenFrameOf(key);
    return frames;
  }

  // Where each card of corner `corner`'s layout rests on screen, with the
  // panel that layout gives.
  std::map<std::string, Rect> restingFrames(std::int64_t corner, Rect* panelFrame = nullptr) const {
    // presentationFrames are relative to the panel. Offsetting them by the panel's min corner
    // turns them into screen coordinates comparable with screenFrameOf.
    const auto stack = host->stackLayoutForLayout(*host->presentationLayouts.at("S"), corner);
    std::map<std::string, Rect> frames;
    for (const auto& [key, frame] : stack->presentationFrames) {
      frames[key] = frame.offsetBy(stack->panelFrame.minX(), stack->panelFrame.minY());
    }
    if (panelFrame != nullptr) *panelFrame = stack->panelFrame;
    return frames;
  }

  // Drags the stack by `by` as the mouse loop would, and drops it.
  void dragAndDrop(Point by, Point velocity = {}) {
    host->beginDraggingPanel();
    host->movePanelToFrame(host->panel->frame().offsetBy(by.x, by.y), host->now(), true);
    // keys.back() is passed as the front card, the one that receives the release velocity.
    host->finishDraggingPanelWithVelocity(velocity, keys.back());
  }

  // Steps the loop a frame at a time while the card snap runs; answers how
  // long it ran.
  double runSnap() {
    const double start = host->now();
    // At most 600 steps of 1/60 s, ten seconds of host time. A snap whose flag never clears stops
    // the loop instead of hanging the test, and the later expectations then fail.
    for (int frame = 0; frame < 600 && host->presentationSnapActive; ++frame) advance(1.0 / 60);
    return host->now() - start;
  }

  static void expectFramesNear(const std::map<std::string, Rect>& got, const std::map<std::string, Rect>& want) {
    ASSERT_EQ(got.size(), want.size());
    // A tolerance of 1e-9 allows floating-point rounding in the offsets without hiding any real
    // movement.
    for (const auto& [key, frame] : want) EXPECT_THAT(got.at(key), RectNear(frame, 1e-9)) << key;
  }

  // Keys are kept in creation order, so keys.front() is the back card and keys.back() the front
  // card.
  std::vector<std::string> keys;
};

TEST_F(CardSnapTest, FiveCardsFlyToTheNearestCornerFrontFirstAndRestThereInTime) {
  showCards(5);
  host->panel->setHasShadow(true);  // to see it come back
  const auto implicitBefore = platform::testing::implicitAnimationCount();
  host->beginDraggingPanel();
  host->movePanelToFrame(host->panel->frame().offsetBy(-900, 500), host->now(), true);
  const auto beforeDrop = screenFrames();
  host->finishDraggingPanelWithVelocity({}, keys.back());

  EXPECT_EQ(host->preferredCorner, 0);  // the drop was near the top left
  ASSERT_TRUE(host->presentationSnapActive);
  expectFramesNear(screenFrames(), beforeDrop);  // the panel grew around cards that stayed put
  EXPECT_FALSE(host->panel->hasShadow());
  EXPECT_TRUE(host->panel->ignoresMouseEvents());
  EXPECT_TRUE(host->contentView->isHoverSuppressed());
  // Delays fall from the back card to the front card, which leaves at once with delay 0. So the
  // front card flies first.
  const double delays[] = {0.519619, 0.446286, 0.352, 0.22, 0};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_NEAR(host->snapTrajectories.at(keys[i]).delay, delays[i], 5e-7);
  }
  // The maximum delay equals the back card's delay.
  EXPECT_NEAR(host->snapMaximumDelay, 0.519619, 5e-7);

  // A little into the flight the front card has gone further than the back one.
  Rect restingPanel;
  const auto resting = restingFrames(0, &restingPanel);
  advance(0.15);
  const auto travelled = [&](const std::string& key) {
    const Point from = beforeDrop.at(key).origin, to = resting.at(key).origin;
    // The fraction of the way covered: distance moved from the pre-drop origin over the full
    // distance to the resting origin. It is 0 at the drop and 1 at rest.
    return (screenFrameOf(key).origin - from).length() / (to - from).length();
  };
  // After 0.15 s the front card must be more than 0.2 of its path ahead of the back card.
  EXPECT_GT(travelled(keys.back()), travelled(keys.front()) + 0.2);

  const double took = 0.15 + runSnap();
  // The bound is the longest delay, 0.519619, plus 1.2, plus one 1/60 step. The step is added
  // because runSnap only checks the flag between steps.
  EXPECT_LE(took, 0.519619 + 1.2 + 1.0 / 60);
  EXPECT_FALSE(host->snapAnimationTimer.has_value());
  expectFramesNear(screenFrames(), resting);
  EXPECT_EQ(host->panel->frame(), restingPanel);  // the ordinary 20 pt margin
  EXPECT_TRUE(host->panel->hasShadow());
  EXPECT_FALSE(host->panel->ignoresMouseEvents());
  EXPECT_FALSE(host->panel->allowsUnconstrainedFrame);
  EXPECT_FALSE(host->followerMotion.isActive());
  EXPECT_TRUE(host->snapTrajectories.empty());
  for (const auto& key : keys) {
    // Once the snap ends, each card's recorded base frame must match the frame its layer actually
    // has.
    EXPECT_EQ(host->basePresentationFrames.at(key), host->attachments.at(key)->rootLayer->frame());
  }
  // An unchanged implicit-animation count shows that every move was set explicitly on the host's
  // clock.
  EXPECT_EQ(platform::testing::implicitAnimationCount(), implicitBefore);
}

TEST_F(CardSnapTest, TheScreenShowsTheDropAndTheEndEachInOneFrame) {
  showCards(3);
  host->beginDraggingPanel();
  host->movePanelToFrame(host->panel->frame().offsetBy(-900, 500), host->now(), true);
  const auto beforeDrop = screenFrames();
  // The log records each frame the screen shows for a layer from here on, so the drop itself is
  // captured.
  platform::testing::ScreenLog log(manual.loop);
  host->finishDraggingPanelWithVelocity({}, keys.back());
  runSnap();
  const auto resting = restingFrames(0);
  for (const auto& key : keys) {
    const auto shown = log.framesOf(*host->attachments.at(key)->rootLayer);
    // At least the drop frame, one in-between frame and the resting frame.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_THAT(shown.front(), RectNear(beforeDrop.at(key), 1e-9)) << key;
    EXPECT_THAT(shown.back(), RectNear(resting.at(key), 1e-9)) << key;
  }
}

TEST_F(CardSnapTest, TheReleaseVelocityGoesToTheFrontCardOnlyAndIsLimited) {
  showCards(3);
  dragAndDrop({-900, 500}, {3000, 4000});
  // The release velocity {3000, 4000} has length 5000. It is scaled by 0.48 to {1440, 1920},
  // length 2400, keeping its direction.
  EXPECT_EQ(host->snapTrajectories.at(keys[2]).initialVelocity, (Point{1440, 1920}));
  EXPECT_EQ(host->snapTrajectories.at(keys[1]).initialVelocity, (Point{}));
  EXPECT_EQ(host->snapTrajectories.at(keys[0]).initialVelocity, (Point{}));
}

TEST_F(CardSnapTest, ADropHalfwayBetweenTwoCornersGoesToTheLowerOne) {
  showCards(1);
  Rect left, right;
  restingFrames(0, &left);
  restingFrames(1, &right);
  // The midpoint between the centres of corner 0's and corner 1's resting panels.
  const Point middle = (left.center() + right.center()) * 0.5;
  for (const auto& [nudge, corner] : {std::pair{-1.0, 0}, std::pair{0.0, 0}, std::pair{1.0, 1}}) {
    // Reset each round, so the corner chosen cannot be left over from the previous drop.
    host->preferredCorner = 3;
    const Rect panel = host->panel->frame();
    host->beginDraggingPanel();
    // This puts the panel's centre at the midpoint shifted by `nudge` in x. At -1 and 0 (a tie)
    // the drop goes to corner 0, and at +1 it goes to corner 1.
    host->movePanelToFrame(panel.withOrigin(middle - Point{panel.width() / 2 - nudge, panel.height() / 2}),
                           host->now(), true);
    host->finishDraggingPanelWithVelocity({}, keys.back());
    EXPECT_EQ(host->preferredCorner, corner) << nudge;
    runSnap();
  }
}

TEST_F(CardSnapTest, ASingleCardMovesWithoutFollowersOrEnlargement) {
  showCards(1);
  const Rect panel = host->panel->frame();
  host->beginDraggingPanel();
  EXPECT_FALSE(host->followerMotion.isActive());
  EXPECT_EQ(host->panel->frame(), panel);
  EXPECT_TRUE(host->panel->allowsUnconstrainedFrame);
  host->movePanelToFrame(panel.offsetBy(-40, 30), host->now(), true);
  // The card sits 20 pt inside the panel, so after a move of (-40, 30) its origin is the panel
  // origin plus (-20, 50).
  EXPECT_EQ(screenFrameOf(keys[0]).origin, (panel.origin + Point{20 - 40, 20 + 30}));
}

TEST_F(CardSnapTest, AnInterruptedSnapLeavesTheCardsWhereTheyAreInAFittedPanel) {
  showCards(3);
  dragAndDrop({-900, 500});
  advance(0.3);
  const auto midFlight = screenFrames();
  host->cancelSnapAnimation();
  EXPECT_FALSE(host->presentationSnapActive);
  EXPECT_FALSE(host->snapAnimationTimer.has_value());
  expectFramesNear(screenFrames(), midFlight);
  // Starts from one card's frame and unions in every mid-flight frame, giving the cards' bounding
  // box.
  Rect cards = midFlight.begin()->second;
  for (const auto& [key, frame] : midFlight) cards = cards.unionWith(frame);
  // The fitted panel is that bounding box grown by the 20 pt margin on every side.
  EXPECT_THAT(host->panel->frame(), RectNear(cards.insetBy(-20, -20), 1e-9));
  EXPECT_FALSE(host->panel->ignoresMouseEvents());
  for (const auto& key : keys) {
    EXPECT_THAT(host->basePresentationFrames.at(key), RectNear(host->attachments.at(key)->rootLayer->frame(), 1e-9));
  }
  advance(1);
  expectFramesNear(screenFrames(), midFlight);  // and they stay there
}

TEST_F(CardSnapTest, APanelTakenOffScreenMidFlightEndsTheSnapOnTheNextTick) {
  showCards(2);
  dragAndDrop({-900, 500});
  advance(0.2);
  host->panel->orderOut();
  // A single tick after orderOut is enough for the snap to stop.
  advance(1.0 / 60);
  EXPECT_FALSE(host->presentationSnapActive);
  EXPECT_FALSE(host->snapAnimationTimer.has_value());
}

TEST_F(CardSnapTest, AHiddenCardDoesNotFlyAndStaysTransparent) {
  showCards(3);
  const auto& hidden = host->attachments.at(keys[1])->rootLayer;
  hidden->setHidden(true);
  dragAndDrop({-900, 500});
  EXPECT_FALSE(host->snapTrajectories.contains(keys[1]));
  // The hidden card gets no trajectory and stays at opacity 0, both at the drop and after the
  // snap.
  EXPECT_EQ(hidden->opacity(), 0);
  runSnap();
  EXPECT_FALSE(host->snapFinalPresentationFrames.contains(keys[1]));
  EXPECT_EQ(hidden->opacity(), 0);
  EXPECT_EQ(host->attachments.at(keys[2])->rootLayer->opacity(), 1);
}

TEST_F(CardSnapTest, ReducedMotionPlacesTheStackAtTheNewCornerAtOnce) {
  showCards(3, true);
  dragAndDrop({-900, 500}, {500, 0});
  EXPECT_EQ(host->preferredCorner, 0);
  EXPECT_FALSE(host->snapAnimationTimer.has_value());
  EXPECT_FALSE(host->followerMotion.isActive());
  Rect panel;
  expectFramesNear(screenFrames(), restingFrames(0, &panel));
  EXPECT_EQ(host->panel->frame(), panel);
}

TEST_F(CardSnapTest, ALayoutWithoutACardToFlyIsPlacedAtOnce) {
  showCards(2);
  host->panel->allowsUnconstrainedFrame = true;
  // The layout names only a key that no card has, so none of the shown cards has a frame to fly
  // to, and the layout is applied at once.
  const KorvoPIPStackLayout elsewhere{{300, 300, 240, 160}, {{"no such card", {20, 20, 200, 120}}}};
  host->animatePresentationsToStackLayout(elsewhere, {});
  EXPECT_FALSE(host->presentationSnapActive);
  EXPECT_EQ(host->panel->frame(), elsewhere.panelFrame);
  EXPECT_FALSE(host->panel->allowsUnconstrainedFrame);
  EXPECT_EQ(host->attachments.at(keys[0])->rootLayer->opacity(), 0);  // it has no frame there
}

TEST_F(CardSnapTest, AViewportTooSmallAtTheDropHidesThePanel) {
  showCards(2);
  // The viewport is shrunk to 100 x 100, smaller than one 200 x 120 card, before the drop.
  host->presentationLayouts.at("S")->viewportInContent = {0, 0, 100, 100};
  dragAndDrop({-300, 0});
  advance(0.5);
  EXPECT_FALSE(host->panel->isVisible());
  EXPECT_FALSE(host->followerMotion.isActive());
}

}  // namespace
}  // namespace korvo::pipdeck::testing
