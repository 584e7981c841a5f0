// Cards trailing the front card while the stack is dragged: the chain step,
// its limits, and the panel growing and shrinking around unmoved cards.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "apps/desktop/native/pipdeck/korvo_pip_follower_motion_model.h"
#include "apps/desktop/native/pipdeck/tests/host_fixture.h"

namespace korvo::pipdeck::testing {
namespace {

// Order runs from back to front; the last key is the lead card.
const PresentationOrder kThree = {"back", "middle", "front"};

// With no earlier timestamp, the first step uses dt = 1/60 whether the time is 5 or 500. The lead
// moves 10 and its offset stays zero. The card behind starts at -10 and decays to -10 ×
// e^(-0.0595) ≈ -9.42. The timestamp is kept for the next step.
TEST(FollowerMotionModel, TheFirstStepTakesASixtiethWhateverTheTime) {
  for (const double timestamp : {5.0, 500.0}) {
    KorvoPIPFollowerMotionModel model;
    model.begin();
    model.advancePresentationOrder({"back", "front"}, {10, 0}, timestamp);
    // The card behind holds its place on screen, then closes in by 1 - e^(-dt/0.28).
    EXPECT_NEAR(model.offsetForPresentationID("back").x, -10 * std::exp(-(1.0 / 60) / 0.28), 1e-12);
    EXPECT_EQ(model.offsetForPresentationID("front"), (Point{}));
    EXPECT_EQ(model.lastTimestamp(), timestamp);
  }
}

// The first call moves the lead by nothing, so the back offset is 0. The second call moves the
// lead by 10, so the back offset becomes -10 × e^(-dt/0.28). The time gap is clamped to the range
// 0.001 to 0.05: a gap of 1 acts as 0.05 (≈ -8.36), a gap of 0 or a negative gap acts as 0.001,
// and 0.02 passes unchanged.
TEST(FollowerMotionModel, StepsAreClampedBetweenAMillisecondAndAFiftieth) {
  const struct {
    double gap;
    double dt;
  } cases[] = {{1.0, 0.05}, {0.0, 0.001}, {-3.0, 0.001}, {0.02, 0.02}};
  for (const auto& c : cases) {
    KorvoPIPFollowerMotionModel model;
    model.begin();
    model.advancePresentationOrder({"back", "front"}, {}, 10);
    model.advancePresentationOrder({"back", "front"}, {10, 0}, 10 + c.gap);
    const double first = -0 * std::exp(-(1.0 / 60) / 0.28);
    EXPECT_NEAR(model.offsetForPresentationID("back").x, (first - 10) * std::exp(-c.dt / 0.28), 1e-12) << c.gap;
  }
}

// A 300 pt jump leaves the middle card 96 pt behind along the same line, so its x/y ratio is
// 180/240 with the sign reversed. The back card is at most 96 × g(2) from the middle card, where
// g(2) = 1 / (1 + 2/3) = 0.6, giving 57.6, and it stays within 192 of the origin.
TEST(FollowerMotionModel, AJerkLeavesTheNextCardAtMostItsDistanceBehindOnTheSameLine) {
  KorvoPIPFollowerMotionModel model;
  model.begin();
  model.advancePresentationOrder(kThree, {180, 240}, 1);  // 300 pt
  const Point middle = model.offsetForPresentationID("middle");
  EXPECT_NEAR(middle.length(), 96, 1e-9);
  EXPECT_NEAR(middle.x / middle.y, 180.0 / 240.0, 1e-12);
  EXPECT_LT(middle.x, 0);
  const Point back = model.offsetForPresentationID("back");
  EXPECT_NEAR((back - middle).length(), 57.6, 1e-9);  // 96 g(2)
  EXPECT_LE(back.length(), 192 + 1e-9);
}

// 2000 seeded steps with jumps of up to ±400 and time gaps of 0 to 0.1. `m` is a card's distance
// from the front. For "a", m = 5, so g = 3/11 and the allowed gap is about 26.2. The 24 pt floor
// only takes over from m = 6, when 96 × g falls below 24. The loop stops before the front card,
// which has no lead.
TEST(FollowerMotionModel, ASeededRandomDragNeverPushesAnOffsetPast192) {
  std::mt19937 random(42);
  std::uniform_real_distribution<double> jump(-400, 400);
  const PresentationOrder chain = {"a", "b", "c", "d", "e", "f"};
  const std::vector<std::string> order = chain.keys();
  KorvoPIPFollowerMotionModel model;
  model.begin();
  double t = 1;
  for (int step = 0; step < 2000; ++step) {
    t += std::uniform_real_distribution<double>(0, 0.1)(random);
    model.advancePresentationOrder(chain, {jump(random), jump(random)}, t);
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
      const std::size_t m = order.size() - 1 - i;
      const double g = m == 1 ? 1 : 1 / (1 + 2.0 * static_cast<double>(m - 1) / 3);
      const Point own = model.offsetForPresentationID(order[i]);
      EXPECT_LE(own.length(), 192 + 1e-9);
      // The cap toward the origin may pull it closer to its lead, never further.
      EXPECT_LE((own - model.offsetForPresentationID(order[i + 1])).length(), std::max(96 * g, 24.0) + 1e-9);
    }
  }
}

// An empty key is ignored, and stepping while inactive stores nothing. A second begin keeps the
// offset set after the first. A one-card order takes no step, so lastTimestamp stays 0. A removed
// key reads as zero, and reset makes the model inactive.
TEST(FollowerMotionModel, OffsetsNeedAKeyAndBeginStartsFreshOnlyOnce) {
  KorvoPIPFollowerMotionModel model;
  model.setOffset({1, 1}, "");
  EXPECT_TRUE(model.offsets().empty());
  model.advancePresentationOrder(kThree, {50, 0}, 1);  // inactive: nothing
  EXPECT_TRUE(model.offsets().empty());
  model.begin();
  model.setOffset({3, 4}, "k");
  model.begin();
  EXPECT_EQ(model.offsetForPresentationID("k"), (Point{3, 4}));
  model.advancePresentationOrder({"front"}, {50, 0}, 1);  // one card: no chain
  EXPECT_EQ(model.lastTimestamp(), 0);
  model.removePresentationID("k");
  EXPECT_EQ(model.offsetForPresentationID("k"), (Point{}));
  model.reset();
  EXPECT_FALSE(model.isActive());
}

class FollowerHostTest : public HostFixture {
 protected:
  void SetUp() override {
    back = addCard("back", "S", {200, 120});
    front = addCard("front", "S", {200, 120});
    layOut("S", {0, 0, 1200, 800});
    advance(1);
  }
  std::string back, front;
};

// Beginning follower motion grows the panel by 192 on each side, the largest offset a follower can
// reach, without moving either card on screen, and records base frames. During the drag each
// follower's frame is its base origin plus its offset. Ending the motion restores the panel size
// at the dragged position, and the screen update hold count rises by two over the whole sequence.
TEST_F(FollowerHostTest, ThePanelGrowsAndShrinksAroundCardsThatStayPut) {
  const Rect panel = host->panel->frame();
  const Rect backOnScreen = screenFrameOf(back), frontOnScreen = screenFrameOf(front);
  const auto holds = host->panel->screenUpdateHoldCount();
  host->beginFollowerMotion();
  EXPECT_EQ(host->panel->frame(), panel.insetBy(-192, -192));
  EXPECT_EQ(screenFrameOf(back), backOnScreen);
  EXPECT_EQ(screenFrameOf(front), frontOnScreen);
  EXPECT_EQ(host->basePresentationFrames.at(front), host->attachments.at(front)->rootLayer->frame());

  // Drag 30 pt right: the front card follows exactly, the back card lags.
  const Rect moved = host->panel->frame().offsetBy(30, 0);
  host->movePanelToFrame(moved, host->now(), true);
  EXPECT_EQ(screenFrameOf(front), frontOnScreen.offsetBy(30, 0));
  const Point lag = host->followerMotion.offsetForPresentationID(back);
  EXPECT_LT(lag.x, 0);
  const Point base = host->basePresentationFrames.at(back).origin;
  EXPECT_THAT(host->attachments.at(back)->rootLayer->frame(),
              platform::testing::RectNear(Rect(base + lag, {200, 120}), 1e-9));

  host->endFollowerMotion();
  EXPECT_FALSE(host->followerMotion.isActive());
  EXPECT_EQ(host->panel->frame(), panel.offsetBy(30, 0));
  // The offsets are dropped: the back card stands at its base again.
  EXPECT_THAT(screenFrameOf(back), platform::testing::RectNear(backOnScreen.offsetBy(30, 0), 1e-9));
  EXPECT_EQ(host->panel->screenUpdateHoldCount() - holds, 2u);
}

// After all cards are removed and one card is added back, there is no card to trail the lead, so
// beginFollowerMotion leaves the model inactive.
TEST_F(FollowerHostTest, OneCardOrNoPanelHasNoFollowers) {
  host->removeAllPresentationsForProviderID(std::nullopt);
  addCard("only", "S", {200, 120});
  host->beginFollowerMotion();
  EXPECT_FALSE(host->followerMotion.isActive());
}

}  // namespace
}  // namespace korvo::pipdeck::testing
