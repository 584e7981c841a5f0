// The host's model: card sizes, visible cards, activity reports, removal of
// cards and stopping.
#include <gtest/gtest.h>

#include <limits>

#include "apps/desktop/native/pipdeck/tests/host_fixture.h"

namespace korvo::pipdeck::testing {
namespace {

using Activity = std::vector<std::pair<std::string, bool>>;

// Non-finite sizes are used to check that frame sizing falls back instead of spreading NaN or
// infinity.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class HostModelTest : public HostFixture {};

// No panel or content view exists until a card arrives; addCard makes them through ensurePanel.
TEST_F(HostModelTest, StartsEmptyWithTheDefaults) {
  EXPECT_EQ(host->panel, nullptr);
  EXPECT_EQ(host->contentView, nullptr);
  EXPECT_EQ(host->preferredCorner, 3);
  EXPECT_EQ(host->maxDisplaySize(), 360);
  EXPECT_FALSE(host->followerMotion.isActive());
  EXPECT_EQ(host->hideLabel, "Hide");
  EXPECT_EQ(host->closeTurnLabel, "Hide picture-in-picture for this turn");
  EXPECT_EQ(host->moreLabel, "More picture-in-picture options");
  EXPECT_EQ(host->hideCurrentSessionLabel, "Hide picture-in-picture in this session");
  EXPECT_EQ(host->hideAllSessionsLabel, "Hide picture-in-picture in all sessions");
}

// Worked case: 1920 x 1080 fitted to 280 high would be about 498 wide, which is over 360. So the
// width becomes 360 and the height 360 * 1080 / 1920 = 202.5. Each side is kept at least 1, as
// with 4000 x 10 giving 0.9 raised to 1. A zero, negative or non-finite side gives the 180 x 120
// default.
TEST_F(HostModelTest, DisplayFramesFitWithin280HighAndTheMaximumWidth) {
  const struct {
    double width, height;
    Rect frame;
  } cases[] = {
      {0, 100, {0, 0, 180, 120}},
      {100, 0, {0, 0, 180, 120}},
      {-5, 100, {0, 0, 180, 120}},
      {100, 100, {0, 0, 280, 280}},
      {1920, 1080, {0, 0, 360, 202.5}},
      {1000, 2000, {0, 0, 140, 280}},
      {4000, 10, {0, 0, 360, 1}},
      {10, 4000, {0, 0, 1, 280}},
      // Not finite: never a frame of NaN or infinity.
      {kInf, 100, {0, 0, 180, 120}},
      {100, kInf, {0, 0, 180, 120}},
      {kNaN, 100, {0, 0, 180, 120}},
      {100, kNaN, {0, 0, 180, 120}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host->displayFrameForWidth(c.width, c.height), c.frame) << c.width << " x " << c.height;
  }
  // With the maximum at 180, the same 16:9 source gives 180 * 1080 / 1920 = 101.25 high.
  host->setMaxDisplaySize(180);
  EXPECT_EQ(host->displayFrameForWidth(1920, 1080), Rect(0, 0, 180, 101.25));
  // A NaN maximum must still leave the frame finite.
  host->setMaxDisplaySize(kNaN);
  EXPECT_TRUE(host->displayFrameForWidth(1920, 1080).isFinite());
}

// Each skip reason gets its own card: a is in hidden session S2, c is on S1's hidden turn t2, and
// d has a hidden layer. Card e is on turn t2 too but in S3, which has no layout, so it stays
// visible.
TEST_F(HostModelTest, VisibleCardsSkipHiddenSessionsTurnsAndLayersInOrder) {
  addCard("a", "S2", {100, 100});
  const auto normal1 = addCard("b", "S1", {100, 100}, "t1");
  addCard("c", "S1", {100, 100}, "t2");
  const auto hiddenLayer = addCard("d", "S1", {100, 100});
  const auto normal2 = addCard("e", "S3", {100, 100}, "t2");
  host->hiddenSessionIDs.insert("S2");
  host->presentationLayouts["S1"] = std::make_shared<KorvoHostedPresentationLayout>();
  host->presentationLayouts["S1"]->hiddenTurnID = "t2";
  host->attachments.at(hiddenLayer)->rootLayer->setHidden(true);
  host->presentationOrder.push_back("12:computer-usegone");  // a key without a card

  EXPECT_EQ(host->visiblePresentationIDs(), (std::vector<std::string>{normal1, normal2}));
  EXPECT_TRUE(host->hasVisiblePresentationForSessionID("S1"));
  EXPECT_FALSE(host->hasVisiblePresentationForSessionID("S2"));
  // An empty session id never counts as showing anything.
  EXPECT_FALSE(host->hasVisiblePresentationForSessionID(""));

  // An empty hidden turn hides no card without a turn.
  host->presentationLayouts["S1"]->hiddenTurnID = "";
  // With the hidden turn cleared, b, c and e show. Card d stays out because of its hidden layer.
  EXPECT_EQ(host->visiblePresentationIDs().size(), 3u);
}

// Activity is per session: two active cards of A give one report. A turns inactive only once both
// cards are inactive.
TEST_F(HostModelTest, ActivityEdgesAreReportedOnceAndInactiveBeforeActive) {
  const auto a1 = addCard("a1", "A", {100, 100});
  const auto a2 = addCard("a2", "A", {100, 100});
  EXPECT_EQ(activity, (Activity{{"A", true}}));

  host->attachments.at(a1)->presentationActive = false;
  host->noteCardChanged(a1);
  host->emitPresentationActivityChanges();
  // a2 still keeps A active, so nothing new is reported.
  EXPECT_EQ(activity.size(), 1u);
  host->attachments.at(a2)->presentationActive = false;
  host->noteCardChanged(a2);
  host->emitPresentationActivityChanges();
  EXPECT_EQ(activity, (Activity{{"A", true}, {"A", false}}));

  // One card moving from session A to session B: A's report comes first.
  activity.clear();
  const auto moving = addCard("m", "A", {100, 100});
  const auto staying = addCard("s", "C", {100, 100});
  activity.clear();
  host->attachments.at(moving)->sessionID = "B";
  host->attachments.at(staying)->sessionID = "D";
  host->noteCardChanged(moving);
  host->noteCardChanged(staying);
  host->emitPresentationActivityChanges();
  // Both inactive reports come before both active ones. The reported set then matches the cards'
  // current sessions.
  EXPECT_EQ(activity, (Activity{{"A", false}, {"C", false}, {"B", true}, {"D", true}}));
  EXPECT_EQ(host->reportedActiveSessionIDs, (std::set<std::string>{"B", "D"}));
}

// With no listener, the report for A is still counted as made. Restoring the listener later does
// not replay it.
TEST_F(HostModelTest, ActivityWithoutAListenerIsRememberedNotRepeated) {
  host->reports.emitPresentationActivity = nullptr;
  addCard("a", "A", {100, 100});
  host->reports.emitPresentationActivity = [this](const std::string& s, bool a) { activity.emplace_back(s, a); };
  host->emitPresentationActivityChanges();
  EXPECT_TRUE(activity.empty());
  addCard("b", "B", {100, 100});
  EXPECT_EQ(activity, (Activity{{"B", true}}));
}

// The ended card stays in attachments with presentationActive true, so E stays reported active. A
// card with an empty session id never produces a report.
TEST_F(HostModelTest, CardsWithoutSessionOrOutOfOrderCountAsTheyAre) {
  const auto ended = addCard("e", "E", {100, 100});
  host->presentationOrder.erase(ended);  // an ended card keeps its place in attachments
  host->noteCardChanged(ended);
  activity.clear();
  host->emitPresentationActivityChanges();
  EXPECT_TRUE(activity.empty());
  addCard("n", "", {100, 100});
  EXPECT_TRUE(activity.empty());
  EXPECT_EQ(host->reportedActiveSessionIDs, std::set<std::string>{"E"});
}

// Removing one provider's cards also drops their base frames and pending operations. The other
// provider's card and its layer stay.
TEST_F(HostModelTest, RemovingAProvidersCardsKeepsTheOthers) {
  const auto computer = addCard("c", "S", {100, 100}, "", "computer-use");
  const auto browser = addCard("b", "S", {100, 100}, "", "browser-use");
  host->basePresentationFrames[computer] = {};
  host->pendingOperations[computer] = 4;
  host->removeAllPresentationsForProviderID("computer-use");
  EXPECT_EQ(host->presentationOrder, std::vector<std::string>{browser});
  EXPECT_EQ(host->attachments.size(), 1u);
  EXPECT_FALSE(host->basePresentationFrames.contains(computer));
  EXPECT_FALSE(host->pendingOperations.contains(computer));
  EXPECT_EQ(host->contentView->layer()->sublayers().size(), 3u);  // one card and the two buttons
}

// Passing nullopt removes the cards of every provider. With none left, the panel is detached from
// the owner and hidden.
TEST_F(HostModelTest, RemovingTheLastCardTakesThePanelOffItsParent) {
  addCard("a", "S", {200, 120});
  layOut("S", {0, 0, 1200, 800});
  ASSERT_TRUE(host->panel->isVisible());
  ASSERT_EQ(host->panel->parentWindow(), owner.get());
  host->removeAllPresentationsForProviderID(std::nullopt);
  EXPECT_EQ(host->panel->parentWindow(), nullptr);
  EXPECT_TRUE(owner->childWindows().empty());
  EXPECT_FALSE(host->panel->isVisible());
}

// Stopping reports every active session inactive, A before B, and clears the model. It drops the
// panel but keeps the content view for reuse.
TEST_F(HostModelTest, StopHostRemovesEverythingReportsInactiveAndDropsThePanel) {
  addCard("a", "A", {100, 100});
  addCard("b", "B", {100, 100});
  layOut("A", {0, 0, 1200, 800});
  host->hiddenSessionIDs.insert("C");
  const auto contentView = host->contentView;
  activity.clear();
  host->stopHost();
  EXPECT_EQ(activity, (Activity{{"A", false}, {"B", false}}));
  EXPECT_TRUE(host->attachments.empty());
  EXPECT_TRUE(host->presentationOrder.empty());
  EXPECT_TRUE(host->presentationLayouts.empty());
  EXPECT_TRUE(host->hiddenSessionIDs.empty());
  EXPECT_EQ(host->activeSessionID, "");
  EXPECT_EQ(host->panel, nullptr);
  EXPECT_EQ(host->contentView, contentView);
  EXPECT_TRUE(owner->childWindows().empty());
  // The next card makes a new panel.
  addCard("c", "A", {100, 100});
  EXPECT_NE(host->panel, nullptr);
}

}  // namespace
}  // namespace korvo::pipdeck::testing
