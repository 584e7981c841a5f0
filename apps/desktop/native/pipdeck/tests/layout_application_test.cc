// Putting the stack on screen on the manual clock: the panel as a child of the
// owner, fades and their races, eased card moves, the panel spring.
#include <gtest/gtest.h>

#include <limits>

#include "apps/desktop/native/pipdeck/stack_animation.h"
#include "apps/desktop/native/pipdeck/tests/host_fixture.h"
#include "platform/layer_tree/testing/layer_tree_testing.h"

namespace korvo::pipdeck::testing {
namespace {

// Covers the owner's whole 1200 x 800 content.
constexpr Rect kFullViewport{0, 0, 1200, 800};

class LayoutApplicationTest : public HostFixture {
 protected:
  // One card of session S shown at the bottom right, its fade-in done.
  std::string showOneCard(Size size = {200, 120}) {
    const auto key = addCard("a", "S", size);
    layOut("S", kFullViewport);
    // One second is well past the 0.3 s fade-in, so tests start from a fully shown panel.
    advance(1);
    return key;
  }
  // Reads the filters the card shows at time `at`. No filter means radius 0, otherwise it is the
  // first filter's inputRadius.
  double blurRadiusOf(const std::string& key, double at) const {
    const auto filters = host->attachments.at(key)->rootLayer->presentationLayer(at).filters;
    return filters.empty() ? 0 : filters.front().inputs.at("inputRadius");
  }
};

// The panel is the 200 x 120 card plus a margin of 20 on each side, so 240 x 160. Its card ends at
// x 1064 + 20 + 200 = 1284 and starts at y 46 + 20 = 66, each 16 inside the owner's content corner
// at (1300, 50).
TEST_F(LayoutApplicationTest, TheFirstLayoutMakesThePanelAChildOfTheOwnerAndFadesItIn) {
  const auto key = addCard("a", "S", {200, 120});
  EXPECT_FALSE(host->panel->isVisible());
  layOut("S", kFullViewport);
  EXPECT_EQ(host->activeSessionID, "S");
  EXPECT_EQ(host->panel->parentWindow(), owner.get());
  EXPECT_TRUE(host->panel->isVisible());
  EXPECT_EQ(host->panel->frame(), Rect(1064, 46, 240, 160));
  EXPECT_EQ(host->attachments.at(key)->rootLayer->frame(), Rect(20, 20, 200, 120));
  EXPECT_EQ(host->contentView->frame(), Rect(0, 0, 240, 160));
  // The fade-in starts from alpha 0, reaches the easing value at 0.5 halfway through at 0.15 s,
  // and reaches 1 at 0.3 s.
  EXPECT_EQ(host->panel->alphaValue(), 0);
  advance(0.15);
  EXPECT_NEAR(host->panel->alphaValue(), kStackEasing.valueAt(0.5), 1e-9);
  advance(0.15);
  EXPECT_EQ(host->panel->alphaValue(), 1);
  // Nothing moved while the panel was off screen.
  EXPECT_TRUE(host->attachments.at(key)->rootLayer->animationKeys().empty());
}

// Under reduced motion the panel appears at full alpha with no fade.
TEST_F(LayoutApplicationTest, ReducedMotionShowsThePanelWithoutAFade) {
  addCard("a", "S", {200, 120});
  layOut("S", kFullViewport, true, true);
  EXPECT_TRUE(host->panel->isVisible());
  EXPECT_EQ(host->panel->alphaValue(), 1);
}

// Each case removes one reason to show, starting from a panel already on screen.
TEST_F(LayoutApplicationTest, EachReasonNotToShowHidesThePanel) {
  const struct {
    const char* reason;
    std::function<void(HostFixture&)> apply;
  } cases[] = {
      {"not visible", [](HostFixture& t) { t.layOut("S", kFullViewport, false); }},
      {"owner miniaturized", [](HostFixture& t) {
         t.owner->miniaturize();
         t.host->applyLayout(t.host->presentationLayouts.at("S"), true);
       }},
      {"owner gone", [](HostFixture& t) {
         t.owner.reset();
         t.host->applyLayout(t.host->presentationLayouts.at("S"), true);
       }},
      {"no visible card", [](HostFixture& t) {
         t.host->hiddenSessionIDs.insert("S");
         t.host->applyLayout(t.host->presentationLayouts.at("S"), true);
       }},
      {"viewport too small", [](HostFixture& t) { t.layOut("S", {0, 0, 231.5, 800}); }},
      {"viewport not finite", [](HostFixture& t) {
         t.layOut("S", {0, 0, std::numeric_limits<double>::quiet_NaN(), 800});
       }},
  };
  for (const auto& c : cases) {
    // A new host and owner for each case keeps the cases from seeing each other's state. This host
    // is made without report listeners.
    host = KorvoRemoteHostedPIPHost::create(manual.loop);
    owner = std::make_shared<platform::Window>(kOwnerFrame, 0, platform::BackingStoreType::kBuffered, false);
    owner->orderFront();
    const auto key = showOneCard();
    const Rect before = host->attachments.at(key)->rootLayer->frame();
    c.apply(*this);
    // A fade-out first, then off screen; the cards keep their frames.
    if (!owner || !owner->isMiniaturized()) {
      EXPECT_TRUE(host->panel->isVisible()) << c.reason;
    }
    // After the 0.3 s fade the panel is off screen, and the card frames are left as they were.
    advance(0.3);
    EXPECT_FALSE(host->panel->isVisible()) << c.reason;
    EXPECT_EQ(host->attachments.at(key)->rootLayer->frame(), before) << c.reason;
  }
}

// A layout marked not visible fades the panel out but keeps S as the active session. So the next
// visible layout of S shows the panel again.
TEST_F(LayoutApplicationTest, AnInvisibleUpdateOfTheActiveSessionKeepsItActive) {
  showOneCard();
  layOut("S", kFullViewport, false);
  EXPECT_EQ(host->activeSessionID, "S");
  advance(0.3);
  EXPECT_FALSE(host->panel->isVisible());
  layOut("S", kFullViewport, true);
  EXPECT_TRUE(host->panel->isVisible());
}

// A layout of a session other than the active one is only recorded in presentationLayouts. The
// panel's frame and visibility stay as S left them.
TEST_F(LayoutApplicationTest, AnUpdateOfAnotherSessionIsStoredNotApplied) {
  showOneCard();
  addCard("b", "T", {200, 120});
  const Rect panelBefore = host->panel->frame();
  layOut("T", {0, 0, 600, 400}, false);
  EXPECT_EQ(host->activeSessionID, "S");
  EXPECT_TRUE(host->presentationLayouts.contains("T"));
  EXPECT_EQ(host->panel->frame(), panelBefore);
  EXPECT_TRUE(host->panel->isVisible());
}

// A hide bumps visibilityGeneration and fades alpha down with the stack easing. At the same time
// it ramps the cards' blur up toward radius 10 over the same 0.3 s.
TEST_F(LayoutApplicationTest, AHideAloneEndsOffScreenWithTheCardsBlurred) {
  const auto key = showOneCard();
  const auto generation = host->visibilityGeneration;
  host->hidePanelForLayoutChange(false);
  EXPECT_EQ(host->visibilityGeneration, generation + 1);
  const double start = host->now();
  EXPECT_NEAR(blurRadiusOf(key, start + 0.15), 10 * kStackEasing.valueAt(0.5), 1e-9);
  advance(0.15);
  EXPECT_NEAR(host->panel->alphaValue(), 1 - kStackEasing.valueAt(0.5), 1e-9);
  EXPECT_TRUE(host->panel->isVisible());
  advance(0.15);
  EXPECT_FALSE(host->panel->isVisible());
  EXPECT_EQ(blurRadiusOf(key, host->now()), 10);  // the blur stays until the next show
}

// A show during a fade-out snaps alpha back to 1 and removes both the blur filter and its
// animation. Nothing from the abandoned hide lingers.
TEST_F(LayoutApplicationTest, AShowWithinAHidesFadeKeepsThePanelOnScreenSharp) {
  const auto key = showOneCard();
  layOut("S", kFullViewport, false);
  advance(0.1);
  layOut("S", kFullViewport, true);
  EXPECT_EQ(host->panel->alphaValue(), 1);
  EXPECT_TRUE(host->attachments.at(key)->rootLayer->filters().empty());
  EXPECT_EQ(host->attachments.at(key)->rootLayer->animationForKey(kHideBlurName), nullptr);
  advance(1);
  EXPECT_TRUE(host->panel->isVisible());
  EXPECT_EQ(host->panel->alphaValue(), 1);
}

// The first hide's fade ends at 0.3 s but is superseded by the second hide at 0.2 s. Only the
// second hide's end, at 0.5 s, takes the panel off screen.
TEST_F(LayoutApplicationTest, ASecondHideWithinTheFirstEndsOnlyWithTheSecond) {
  showOneCard();
  host->hidePanelForLayoutChange(false);
  advance(0.2);
  host->hidePanelForLayoutChange(false);  // the panel is still on screen, fading
  advance(0.15);
  EXPECT_TRUE(host->panel->isVisible());  // the first fade's end did nothing
  advance(0.15);
  EXPECT_FALSE(host->panel->isVisible());
}

// Under reduced motion a hide takes effect at once and adds no blur.
TEST_F(LayoutApplicationTest, ReducedMotionHidesAtOnce) {
  const auto key = showOneCard();
  host->hidePanelForLayoutChange(true);
  EXPECT_FALSE(host->panel->isVisible());
  EXPECT_TRUE(host->attachments.at(key)->rootLayer->filters().empty());
}

// Clearing an inactive session's layout changes nothing. Clearing the active one's empties
// activeSessionID and fades the panel out.
TEST_F(LayoutApplicationTest, ClearingTheActiveSessionsLayoutHidesThePanel) {
  showOneCard();
  host->clearPresentationLayoutForSessionID("other");
  EXPECT_TRUE(host->panel->isVisible());
  host->clearPresentationLayoutForSessionID("S");
  EXPECT_EQ(host->activeSessionID, "");
  EXPECT_FALSE(host->presentationLayouts.contains("S"));
  advance(0.3);
  EXPECT_FALSE(host->panel->isVisible());
}

TEST_F(LayoutApplicationTest, AParentWithoutAPositiveWindowNumberGetsNoPanel) {
  addCard("a", "S", {200, 120});
  owner->orderOut();  // the panel would otherwise come with its parent
  // With window number 0 the panel is still parented to the owner but is not shown.
  platform::testing::setWindowNumber(*owner, 0);
  layOut("S", kFullViewport);
  EXPECT_FALSE(host->panel->isVisible());
  EXPECT_EQ(host->panel->parentWindow(), owner.get());
}

// The back card moves from the centre of (20, 20, 200, 120), which is (120, 80), to the centre of
// (20, 44, 200, 120), which is (120, 104). Its move lasts 0.335 s against 0.3 s for the front
// card. The front card also gets the higher zPosition.
TEST_F(LayoutApplicationTest, CardsEaseFromWhereTheyShowToTheirNewPlaces) {
  const auto back = showOneCard();
  const Point from = host->attachments.at(back)->rootLayer->position();
  const auto front = addCard("b", "S", {200, 120});
  const double start = host->now();
  host->applyLayout(host->presentationLayouts.at("S"), true);

  const auto& backRoot = host->attachments.at(back)->rootLayer;
  const auto* move = backRoot->animationForKey(kStackPositionAnimation);
  ASSERT_NE(move, nullptr);
  EXPECT_DOUBLE_EQ(move->duration, 0.335);  // one card in front of it
  EXPECT_DOUBLE_EQ(host->attachments.at(front)->rootLayer->animationForKey(kStackPositionAnimation)->duration, 0.3);
  EXPECT_EQ(backRoot->animationForKey(kStackBoundsAnimation), nullptr);  // same size
  const Point to = backRoot->position();
  EXPECT_EQ(to, (Point{120, 104}));  // 24 up from its old place at (120, 80)
  EXPECT_EQ(from, (Point{120, 80}));
  // Samples the shown y and checks it follows the stack easing over the back card's 0.335 s
  // duration.
  for (const double t : {0.0, 0.1, 0.2, 0.3}) {
    const double eased = kStackEasing.valueAt(t / 0.335);
    const Point shown = backRoot->presentationLayer(start + t).position;
    EXPECT_NEAR(shown.y, from.y + (to.y - from.y) * eased, 1e-9) << t;
  }
  EXPECT_EQ(backRoot->presentationLayer(start + 0.335).position, to);
  EXPECT_EQ(backRoot->zPosition(), 0);
  EXPECT_EQ(host->attachments.at(front)->rootLayer->zPosition(), 1);
}

// A size change adds a bounds animation from the old display size to the new one, alongside the
// position move.
TEST_F(LayoutApplicationTest, AResizedCardAnimatesItsBoundsToo) {
  const auto key = showOneCard({200, 120});
  host->attachments.at(key)->displaySize = {300, 180};
  host->applyLayout(host->presentationLayouts.at("S"), true);
  const auto* resize = host->attachments.at(key)->rootLayer->animationForKey(kStackBoundsAnimation);
  ASSERT_NE(resize, nullptr);
  EXPECT_EQ(std::get<Rect>(resize->from), Rect(0, 0, 200, 120));
  EXPECT_EQ(std::get<Rect>(resize->to), Rect(0, 0, 300, 180));
}

// Under reduced motion the back card jumps straight to its stacked frame (20, 44). No animation
// keys are added and no panel spring timer starts.
TEST_F(LayoutApplicationTest, ReducedMotionPlacesCardsWithoutAnimation) {
  const auto back = addCard("a", "S", {200, 120});
  layOut("S", kFullViewport, true, true);
  addCard("b", "S", {200, 120});
  host->applyLayout(host->presentationLayouts.at("S"), true);
  EXPECT_TRUE(host->attachments.at(back)->rootLayer->animationKeys().empty());
  EXPECT_EQ(host->attachments.at(back)->rootLayer->frame(), Rect(20, 44, 200, 120));
  EXPECT_FALSE(host->snapAnimationTimer.has_value());
}

// Only the kept card gets a frame, so the other one drops to opacity 0 at once. This happens in
// both model and presentation, with no explicit or implicit animation, and base frames keep only
// the kept card.
TEST_F(LayoutApplicationTest, ACardWithoutAFrameVanishesAtOnceWithoutAnimation) {
  const auto kept = showOneCard();
  const auto dropped = addCard("b", "S", {200, 120});
  const auto implicit = platform::testing::implicitAnimationCount();
  host->applyPresentationFrames({{kept, {20, 20, 200, 120}}}, true);
  const auto& root = host->attachments.at(dropped)->rootLayer;
  EXPECT_EQ(root->opacity(), 0);
  EXPECT_TRUE(root->animationKeys().empty());
  EXPECT_EQ(root->presentationLayer(host->now()).opacity, 0);
  EXPECT_EQ(platform::testing::implicitAnimationCount(), implicit);
  EXPECT_EQ(host->basePresentationFrames, (PresentationFrames{{kept, {20, 20, 200, 120}}}));
}

// The viewport's right edge moves 600 left, so the target x is 1064 - 600 = 464. The bottom is
// still at 0, so y stays 46. Hover is suppressed while the spring runs.
TEST_F(LayoutApplicationTest, AVisiblePanelSpringsToItsNewFrameAndEndsOnIt) {
  showOneCard();
  const Rect before = host->panel->frame();
  layOut("S", {0, 0, 600, 400});  // the viewport's right edge moves 600 pt left
  const Rect target{464, 46, 240, 160};
  ASSERT_TRUE(host->snapAnimationTimer.has_value());
  EXPECT_EQ(host->panel->frame(), before);  // the spring starts where the panel is
  EXPECT_TRUE(host->contentView->isHoverSuppressed());
  double previousDistance = (before.origin - target.origin).length();
  // For the first twelve 60 Hz frames, each frame must bring the panel strictly closer to the
  // target.
  for (int frame = 1; frame <= 12; ++frame) {
    advance(1.0 / 60);
    const double distance = (host->panel->frame().origin - target.origin).length();
    EXPECT_LT(distance, previousDistance) << frame;
    previousDistance = distance;
  }
  // It rests exactly on the target, at the latest when the 1.2 s cap is up.
  int frames = 12;
  while (host->snapAnimationTimer.has_value() && frames < 600) {
    advance(1.0 / 60);
    ++frames;
  }
  // 1.2 s at 60 Hz is 72 frames, plus one for the tick that ends the spring.
  EXPECT_LE(frames, 1.2 * 60 + 1);
  EXPECT_EQ(host->panel->frame(), target);
  EXPECT_FALSE(host->snapAnimationTimer.has_value());
  EXPECT_FALSE(host->contentView->isHoverSuppressed());
}

// The owner moves by (-50, +30) mid-spring. The target moves with it to (464 - 50, 46 + 30) =
// (414, 76), and the spring still lands there.
TEST_F(LayoutApplicationTest, ThePanelSpringFollowsAParentThatMovesMeanwhile) {
  showOneCard();
  layOut("S", {0, 0, 600, 400});
  advance(0.1);
  owner->setFrame(kOwnerFrame.offsetBy(-50, 30), true);
  advance(1.2);
  EXPECT_EQ(host->panel->frame(), Rect(414, 76, 240, 160));
}

TEST_F(LayoutApplicationTest, AStalledLoopCannotMakeTheSpringOvershootWildly) {
  showOneCard();
  layOut("S", {0, 0, 600, 400});
  // One late tick: the step is clamped to 32 ms and integrated in 1/120 s parts.
  manual.clock->advance(platform::fromSeconds(1.0));
  manual.loop.pump();
  // The panel must stay between its start at x 1064 and 50 beyond the target.
  EXPECT_GT(host->panel->frame().minX(), 464 - 50);
  EXPECT_LT(host->panel->frame().minX(), 1064);
}

// Starting follower motion widens the two-card panel from 264 by 384 while the back card keeps its
// place on screen. A new layout ends the following first and puts the width back to 264, again
// without moving the card on screen.
TEST_F(LayoutApplicationTest, ANewLayoutWhileCardsFollowEndsTheFollowingFirst) {
  const auto back = showOneCard();
  const auto front = addCard("b", "S", {200, 120});
  host->applyLayout(host->presentationLayouts.at("S"), false);
  const Rect backOnScreen = screenFrameOf(back);
  host->beginFollowerMotion();
  EXPECT_TRUE(host->followerMotion.isActive());
  EXPECT_EQ(host->panel->frame().width(), 264 + 384);
  EXPECT_EQ(screenFrameOf(back), backOnScreen);
  host->applyLayout(host->presentationLayouts.at("S"), false);
  EXPECT_FALSE(host->followerMotion.isActive());
  EXPECT_EQ(host->panel->frame().width(), 264);
  EXPECT_EQ(screenFrameOf(back), backOnScreen);
  (void)front;
}

}  // namespace
}  // namespace korvo::pipdeck::testing
