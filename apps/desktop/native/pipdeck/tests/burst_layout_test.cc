// Card changes that come in a burst, in one pass of the loop: the cards are
// placed once, at the end of the pass, and once every motion has settled the
// screen shows what applying each change's layout in order shows, whatever
// comes between them in the pass (hides, clicks, drags, layout updates and
// clears, removals, a flush of the screen), in chosen cases and through long
// random runs played on two hosts side by side.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/desktop/native/pipdeck/tests/host_fixture.h"
#include "platform/window_server/testing/screen_log.h"

namespace korvo::pipdeck::testing {
namespace {

using Surface = KorvoHostedPresentationSurface;

constexpr char kRemote[] = "computer-use";

std::string describe(const Rect& r) {
  std::ostringstream text;
  text << "(" << r.minX() << ", " << r.minY() << ", " << r.width() << ", " << r.height() << ")";
  return text.str();
}

// A host on its own manual-clock loop with its own owner window at the same
// place as the other side's, so that both lay out alike.
struct Side {
  Side() {
    manual.clock->set(platform::TimePoint(std::chrono::seconds(100)));
    owner->orderFront();
    host = KorvoRemoteHostedPIPHost::create(
        manual.loop, {[this](const std::string& session, bool active) {
                        said.push_back(session + (active ? " active" : " inactive"));
                      },
                      [this](const std::string& session, const std::string& scope, const std::string& presentation,
                             const std::string& turn, double x, double y) {
                        said.push_back("action " + scope + " " + session + "/" + presentation + "/" + turn + " at " +
                                       std::to_string(x) + ", " + std::to_string(y));
                      }});
  }

  KorvoHostedPresentationProviderSink::Reply reply() {
    return [this](bool answer) { said.push_back(answer ? "true" : "false"); };
  }
  void layOut(const std::string& session, bool visible, bool reducedMotion) {
    const Rect content = owner->contentView()->bounds();
    host->updatePresentationLayoutForSessionID(session, owner->contentView(), {0, 0, content.width(), content.height()},
                                               1, visible, reducedMotion);
  }

  // What shows once every motion has settled, and what decides what shows
  // next, a line each: a difference shows as a diff of lines.
  std::string shown() const {
    std::vector<std::string> lines;
    const auto& panel = host->panel;
    const bool visible = panel && panel->isVisible();
    std::ostringstream first;
    first << "panel " << (panel ? (visible ? "shown" : "hidden") : "none");
    if (visible) {
      first << " at " << describe(panel->frame()) << " alpha " << panel->alphaValue()
            << (panel->parentWindow() == owner.get() ? " over its owner" : " elsewhere")
            << (panel->hasShadow() ? ", shadow" : "") << (panel->ignoresMouseEvents() ? ", mouse-transparent" : "")
            << (panel->allowsUnconstrainedFrame ? ", unconstrained" : "");
    }
    lines.push_back(first.str());
    lines.push_back("active " + host->activeSessionID + ", corner " + std::to_string(host->preferredCorner) +
                    (host->snapAnimationTimer ? ", timer" : "") + (host->presentationSnapActive ? ", snap" : "") +
                    (host->followerMotion.isActive() ? ", followers" : ""));
    for (const std::string& key : host->presentationOrder) {
      const auto& root = host->attachments.at(key)->rootLayer;
      std::ostringstream card;
      card << key << (root->isHidden() ? " hidden" : "");
      // Only what a shown panel shows: a hidden one's cards are all placed
      // anew when it shows.
      if (visible) card << " opacity " << root->opacity();
      if (visible && !root->isHidden() && root->opacity() > 0) {
        const auto base = host->basePresentationFrames.find(key);
        card << " at " << describe(root->frame()) << " showing "
             << describe(root->presentationLayer(host->now()).frame()) << " z " << root->zPosition() << " filters "
             << root->filters().size() << " base "
             << (base == host->basePresentationFrames.end() ? "none" : describe(base->second));
      }
      lines.push_back(card.str());
    }
    lines.insert(lines.end(), said.begin(), said.end());
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }

  platform::ManualLoop manual;
  std::shared_ptr<platform::Window> owner = std::make_shared<platform::Window>(
      HostFixture::kOwnerFrame, platform::window_style::kTitled, platform::BackingStoreType::kBuffered, false);
  std::shared_ptr<KorvoRemoteHostedPIPHost> host;
  // Replies, activity reports and card actions, in the order they came.
  std::vector<std::string> said;
};

// One change, made alike on either side. A sink operation queues its own
// block; anything else runs where it is called.
struct Change {
  std::string name;
  bool sink;
  std::function<void(Side&)> make;
};

Change publish(const std::string& id, const std::string& session, const std::string& turn = "t0") {
  return {"publish " + id + " in " + session + "/" + turn, true, [=](Side& side) {
            side.host->publishPresentationForProviderID(kRemote, id, session, turn,
                                                        Surface::macOSRemoteLayerWithContextID(7), 1280, 800, {},
                                                        side.reply());
          }};
}
Change willEnd(const std::string& id) {
  return {"end " + id, true,
          [=](Side& side) { side.host->willEndPresentationForProviderID(kRemote, id, {}, side.reply()); }};
}
Change invalidate(const std::string& id) {
  return {"invalidate " + id, true,
          [=](Side& side) { side.host->invalidatePresentationForProviderID(kRemote, id, {}, side.reply()); }};
}
Change prepare(const std::string& id, std::uint64_t operation, double width, double height) {
  return {"prepare " + id + " at " + std::to_string(width) + " x " + std::to_string(height), true, [=](Side& side) {
            side.host->prepareOperationForProviderID(kRemote, id, operation, "resize",
                                                     Surface::macOSRemoteLayerWithContextID(7), width, height, {}, {},
                                                     side.reply());
          }};
}
Change complete(const std::string& id, std::uint64_t operation) {
  return {"complete " + id, true,
          [=](Side& side) { side.host->completeOperationForProviderID(kRemote, id, operation, {}, side.reply()); }};
}
// With a `hiddenTurn`, as the script's update does: the record's hidden turn
// first (none for an empty one).
Change layOut(const std::string& session, bool visible, bool reducedMotion,
              const std::optional<std::string>& hiddenTurn = "") {
  return {"lay " + session + " out" + (visible ? "" : ", not visible") + (reducedMotion ? ", reduced motion" : "") +
              (hiddenTurn && !hiddenTurn->empty() ? ", hiding " + *hiddenTurn : ""),
          false, [=](Side& side) {
            if (hiddenTurn) side.host->setHiddenTurnForSessionID(session, *hiddenTurn);
            side.layOut(session, visible, reducedMotion);
          }};
}
Change clearLayout(const std::string& session) {
  return {"clear " + session, false, [=](Side& side) { side.host->clearPresentationLayoutForSessionID(session); }};
}
Change toggleHidden(const std::string& session) {
  return {"hide or show " + session, false, [=](Side& side) {
            side.host->setSessionHidden(session, !side.host->hiddenSessionIDs.contains(session));
          }};
}
Change pushBitmap(const std::string& id, const std::string& session, std::uint64_t revision) {
  return {"push bitmap " + id + " in " + session, false, [=](Side& side) {
            static const auto picture = pictureOf(64, 48);
            side.host->upsertBitmapPresentation(id, session, "t0", picture, revision);
          }};
}
Change removeBitmap(const std::string& id) {
  return {"remove bitmap " + id, false, [=](Side& side) { side.host->removeBitmapPresentation(id); }};
}
Change removeAll() {
  return {"remove every card", false, [](Side& side) { side.host->removeAllPresentationsForProviderID(std::nullopt); }};
}
// The key at `index` of the order (modulo its length); none while it is empty.
std::optional<std::string> cardAt(const Side& side, std::size_t index) {
  const auto& order = side.host->presentationOrder;
  if (order.empty()) return std::nullopt;
  auto key = order.begin();
  for (std::size_t i = index % order.size(); i > 0; --i) ++key;
  return *key;
}
// The card at `index` comes to the front, or its source forward.
Change click(std::size_t index) {
  return {"click card " + std::to_string(index), false, [=](Side& side) {
            if (const auto key = cardAt(side, index)) side.host->handleClickPresentationID(*key);
          }};
}
// The pointer comes over the card at `index`, as the hover chrome takes it.
Change hover(std::size_t index) {
  return {"hover card " + std::to_string(index), false, [=](Side& side) {
            const auto key = cardAt(side, index);
            if (key && side.host->contentView) side.host->contentView->hoveredPresentationID = *key;
          }};
}
Change pressClose() {
  return {"press the hover's close button", false, [](Side& side) {
            if (side.host->contentView) side.host->contentView->closePressed();
          }};
}
Change pressMore() {
  return {"press the hover's more button", false, [](Side& side) {
            if (side.host->contentView) side.host->contentView->morePressed();
          }};
}
// Which card the pointer is over at `point` of the panel, as a hover or a
// press asks, said beside the replies; only a shown panel gets the pointer.
// Where cards are moving it depends on where they started, which the screen
// chose (see host_layout_application.cc): ask it where cards do not move.
Change hitTest(Point point) {
  return {"the card at (" + std::to_string(point.x) + ", " + std::to_string(point.y) + ")", false,
          [=](Side& side) {
            const std::string under = side.host->presentationIDAtPoint(point);
            if (side.host->panel && side.host->panel->isVisible()) side.said.push_back("under the pointer: " + under);
          }};
}
// The stack dragged by `delta` and dropped with `velocity`, all at once,
// when it shows: a hidden panel is where it last was, which nothing shows.
Change drag(Point delta, Point velocity) {
  return {"drag the stack", false, [=](Side& side) {
            auto& host = *side.host;
            if (!host.panel || !host.panel->isVisible()) return;
            host.beginDraggingPanel();
            const Rect frame = host.panel->frame();
            host.movePanelToFrame(frame.offsetBy(delta.x, delta.y), host.now(), true);
            host.finishDraggingPanelWithVelocity(velocity, "");
          }};
}

// The whole burst in one pass: the sink operations queue their blocks, the
// rest are queued between them.
void playInOnePass(Side& side, const std::vector<Change>& burst) {
  for (const Change& change : burst) {
    if (change.sink) {
      change.make(side);
    } else {
      side.manual.loop.post([&side, make = change.make] { make(side); });
    }
  }
  side.manual.loop.pump();
}

class BurstLayoutTest : public ::testing::Test {
 protected:
  ~BurstLayoutTest() override {
    inOrder.reset();
    inOnePass.reset();
    platform::testing::resetWindowServer();
  }

  // On one side every change on its own, each layout applied as it is asked
  // for; on the other the whole burst in one pass.
  void play(const std::vector<Change>& burst) {
    for (const Change& change : burst) {
      change.make(*inOrder);
      inOrder->manual.loop.pump();
    }
    playInOnePass(*inOnePass, burst);
    for (Side* side : {inOrder.get(), inOnePass.get()}) side->manual.advance(platform::fromSeconds(3));
  }

  std::unique_ptr<Side> inOrder = std::make_unique<Side>();
  std::unique_ptr<Side> inOnePass = std::make_unique<Side>();
};

TEST_F(BurstLayoutTest, ACardChangeInAPassIsPlacedWhenThePassEnds) {
  for (Side* side : {inOrder.get(), inOnePass.get()}) side->layOut("S", true, false);
  play({publish("a", "S"), publish("b", "S")});
  Side& side = *inOnePass;
  const PresentationFrames before = side.host->basePresentationFrames;
  ASSERT_EQ(before.size(), 2u);

  publish("c", "S").make(side);
  PresentationFrames duringThePass;
  side.manual.loop.post([&] { duringThePass = side.host->basePresentationFrames; });
  side.manual.loop.pump();
  EXPECT_EQ(duringThePass, before) << "placed before the pass ended";
  const auto layouts = side.host->stackLayoutsForLayout(*side.host->presentationLayouts.at("S"));
  ASSERT_EQ(layouts.size(), 4u);
  EXPECT_EQ(side.host->basePresentationFrames, layouts[3].presentationFrames) << "placed when the pass ended";

  // Outside a pass (script between passes) a change is placed at once.
  side.host->upsertBitmapPresentation("d", "S", "t0", pictureOf(64, 48), 1);
  EXPECT_EQ(side.host->basePresentationFrames.size(), 4u);
}

TEST_F(BurstLayoutTest, AFlushInThePassShowsTheCardsWhereTheChangesBeforeItPutThem) {
  const struct {
    const char* name;
    Change flushing;  // shows the screen at once
  } cases[] = {
      {"a completed operation", complete("a", 0)},
      {"a prepared resize", prepare("a", 1, 400, 900)},
      {"a refreshed bitmap", pushBitmap("x", "S", 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Side side;
    // Without motion, so that what a flush shows is where the cards are.
    for (const Change& change : {layOut("S", true, true), publish("a", "S"), pushBitmap("x", "S", 1)}) {
      change.make(side);
      side.manual.loop.pump();
    }
    platform::testing::ScreenLog log(side.manual.loop);
    playInOnePass(side, {publish("c", "S"), c.flushing});
    const auto& card = *side.host->attachments.at(*KorvoRemoteHostedPIPHost::presentationKeyForProviderID(kRemote, "c"));
    const std::vector<Rect> shown = log.framesOf(*card.rootLayer);
    ASSERT_FALSE(shown.empty());
    EXPECT_THAT(shown, ::testing::Each(side.host->panel->convertRectToScreen(card.rootLayer->frame())))
        << "shown elsewhere first";
  }
}

// Another component's block failing later in the pass ends the pass before
// its end; the cards are placed by the next one, which the loop wakes for.
TEST_F(BurstLayoutTest, ACardChangeBeforeABlockThatThrowsIsPlacedByTheNextPass) {
  Side& side = *inOnePass;
  for (const Change& change : {layOut("S", true, true), publish("a", "S")}) {
    change.make(side);
    side.manual.loop.pump();
  }
  publish("b", "S").make(side);
  side.manual.loop.post([] { throw std::runtime_error("another component's block fails"); });
  EXPECT_THROW(side.manual.loop.pump(), std::runtime_error);
  pollfd loop{side.manual.loop.pollDescriptor(), POLLIN, 0};
  ASSERT_EQ(poll(&loop, 1, 0), 1) << "nothing wakes the host to place card b";
  side.manual.loop.pump();
  const std::string b = *KorvoRemoteHostedPIPHost::presentationKeyForProviderID(kRemote, "b");
  EXPECT_TRUE(side.host->basePresentationFrames.contains(b));
}

struct BurstCase {
  const char* name;
  std::vector<Change> setUp;
  std::vector<Change> burst;
};

void PrintTo(const BurstCase& burstCase, std::ostream* out) { *out << burstCase.name; }

class WhatComesBetweenTest : public BurstLayoutTest, public ::testing::WithParamInterface<BurstCase> {};

TEST_P(WhatComesBetweenTest, EndsAsEveryLayoutAppliedInOrder) {
  const Change shown = layOut("S", true, false);
  play({shown, publish("a", "S"), publish("b", "S")});
  play(GetParam().setUp);
  play(GetParam().burst);
  EXPECT_EQ(inOnePass->shown(), inOrder->shown());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WhatComesBetweenTest,
    ::testing::Values(
        BurstCase{"AHideForALayoutChange", {}, {publish("c", "S"), publish("d", "S"), layOut("S", false, false)}},
        BurstCase{"AHideWithReducedMotion", {}, {publish("c", "S"), layOut("S", false, true)}},
        BurstCase{"TheLastCardOfTheSessionEnding",
                  {},
                  {publish("c", "T"), willEnd("a"), willEnd("b"), invalidate("a")}},
        BurstCase{"ClearingTheLayout", {}, {publish("c", "S"), publish("d", "S"), clearLayout("S")}},
        BurstCase{"ADragAndItsDrop", {}, {publish("c", "S"), drag({-400, 300}, {-900, 600}), publish("d", "S")}},
        BurstCase{"AClickThatRestacks", {}, {publish("c", "S"), click(0), publish("d", "S")}},
        BurstCase{"ARunningSnapInterrupted",
                  {drag({-500, 200}, {0, 0})},
                  {drag({300, -100}, {2000, 0}), publish("c", "S"), willEnd("c")}},
        BurstCase{"AnOperationThatFlushesTheScreen",
                  {},
                  {publish("c", "S"), prepare("a", 1, 400, 900), complete("a", 1), publish("d", "S")}},
        BurstCase{"HidingTheSessionAndShowingItAgain",
                  {},
                  {publish("c", "S"), toggleHidden("S"), publish("d", "S"), toggleHidden("S")}},
        BurstCase{"RemovingEveryCard", {}, {publish("c", "S"), removeAll(), publish("d", "S")}},
        BurstCase{"AnotherSessionBecomingActive",
                  {},
                  {publish("c", "T"), layOut("T", true, false), publish("d", "S")}},
        BurstCase{"AHiddenTurnSetForASessionNotLaidOut",
                  {},
                  {publish("c", "T", "t1"), layOut("T", false, false, "t1")}},
        BurstCase{"TheHoversButtonsPressedAfterACardChange",
                  {layOut("S", true, true)},
                  {hover(0), publish("c", "S"), pressClose(), hover(1), publish("d", "S"), pressMore(), hover(2),
                   pressClose(), pressMore()}},
        BurstCase{"APointerOverACardThatMovesAtOnce",
                  {layOut("S", true, true)},
                  {publish("c", "S"), hitTest({30, 30}), publish("d", "S"), hitTest({60, 60})}}),
    [](const ::testing::TestParamInfo<BurstCase>& param) { return std::string(param.param.name); });

TEST_F(BurstLayoutTest, LongRandomRunsEndAsEveryLayoutAppliedInOrder) {
  std::mt19937 random(getenv("SEED") ? std::atoi(getenv("SEED")) : 23);
  const auto pick = [&random](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
  const auto session = [&] { return "S" + std::to_string(pick(3)); };
  const auto turn = [&] { return "t" + std::to_string(pick(2)); };
  const auto card = [&] { return "p" + std::to_string(pick(10)); };
  std::uint64_t operation = 0, revision = 0;

  using Make = std::function<Change()>;
  const std::vector<std::pair<int, Make>> weighted = {
      {20, [&] { return publish(card(), session(), turn()); }},
      {8, [&] { return willEnd(card()); }},
      {6, [&] { return invalidate(card()); }},
      {5, [&] { return prepare(card(), ++operation, 200.0 + pick(1600), 200.0 + pick(1000)); }},
      {4, [&] { return complete(card(), operation - static_cast<std::uint64_t>(pick(2))); }},
      {5, [&] { return pushBitmap(card(), session(), ++revision); }},
      {3, [&] { return removeBitmap(card()); }},
      {4, [&] { return click(static_cast<std::size_t>(pick(20))); }},
      {3, [&] { return toggleHidden(session()); }},
      {4, [&] { return layOut(session(), pick(4) != 0, pick(3) == 0, pick(2) == 0 ? turn() : ""); }},
      {1, [&] { return clearLayout(session()); }},
      {1, [] { return removeAll(); }},
  };
  std::vector<int> weights;
  for (const auto& [weight, make] : weighted) weights.push_back(weight);
  std::discrete_distribution<int> which(weights.begin(), weights.end());

  for (int round = 0; round < (getenv("ROUNDS") ? std::atoi(getenv("ROUNDS")) : 300); ++round) {
    std::vector<Change> burst;
    // A drag starts from where the stack showed, which the changes before
    // it in the pass may have set moving (on the side that applies each
    // layout) or not (on the other): it comes first.
    if (pick(8) == 0) {
      burst.push_back(drag({pick(1200) - 600.0, pick(800) - 400.0}, {pick(6000) - 3000.0, pick(6000) - 3000.0}));
    }
    for (int i = 1 + pick(8); i > 0; --i) burst.push_back(weighted[static_cast<std::size_t>(which(random))].second());
    std::ostringstream names;
    for (const Change& change : burst) names << "\n  " << change.name;
    SCOPED_TRACE(::testing::Message() << "round " << round << ":" << names.str());
    play(burst);
    ASSERT_EQ(inOnePass->shown(), inOrder->shown());
  }
}

}  // namespace
}  // namespace korvo::pipdeck::testing
