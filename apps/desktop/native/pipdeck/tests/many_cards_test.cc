// The host beside many cards and sessions: a card change walks no card it
// leaves alone, a shown stack is walked a fixed number of times per layout,
// and the stack's order, the visible cards and the activity reports stay
// what the plain definitions over the host's properties give, through long
// random runs of every kind of change.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apps/desktop/native/pipdeck/tests/host_fixture.h"

namespace korvo::pipdeck::testing {
namespace {

using Surface = KorvoHostedPresentationSurface;
using Activity = std::vector<std::pair<std::string, bool>>;

constexpr Rect kViewport{0, 0, 1200, 800};

class ManyCardsFixture : public HostFixture {
 public:
  static std::string keyOf(const std::string& presentation, const std::string& provider = "computer-use") {
    return *KorvoRemoteHostedPIPHost::presentationKeyForProviderID(provider, presentation);
  }

  // Runs one sink call and the queue after it; answers its reply.
  bool run(const std::function<void(KorvoHostedPresentationProviderSink::Reply)>& call) {
    std::vector<bool> answers;
    call([&answers](bool answer) { answers.push_back(answer); });
    manual.loop.pump();
    EXPECT_EQ(answers.size(), 1u);
    return answers == std::vector<bool>{true};
  }
  bool publish(const std::string& presentation, const std::string& session, const std::string& turn = "t") {
    return run([&](auto reply) {
      host->publishPresentationForProviderID("computer-use", presentation, session, turn,
                                             Surface::macOSRemoteLayerWithContextID(7), 1280, 800, {}, reply);
    });
  }
  bool willEnd(const std::string& presentation) {
    return run([&](auto reply) { host->willEndPresentationForProviderID("computer-use", presentation, {}, reply); });
  }
  bool invalidate(const std::string& presentation) {
    return run(
        [&](auto reply) { host->invalidatePresentationForProviderID("computer-use", presentation, {}, reply); });
  }

  std::uint64_t walkedBy(const std::function<void()>& change) {
    const std::uint64_t before = host->cardsWalked();
    change();
    return host->cardsWalked() - before;
  }
};

// --- What a change walks -------------------------------------------------

void addCardOfItsOwnSession(ManyCardsFixture& test, int index) {
  ASSERT_TRUE(test.publish("other-" + std::to_string(index), "E" + std::to_string(index)));
}

void addEndedCard(ManyCardsFixture& test, int index) {
  const std::string id = "ended-" + std::to_string(index);
  ASSERT_TRUE(test.publish(id, "E" + std::to_string(index % 7)));
  ASSERT_TRUE(test.willEnd(id));
}

// Cards a change to another card leaves alone, and where the changed card is.
struct Bystanders {
  const char* name;
  bool laidOut;  // the active session "S" has a layout
  // Adds the `index`th card left alone.
  void (*add)(ManyCardsFixture& test, int index);
  const char* liveSession;     // the session of a card shown all along, or null for none
  const char* changedSession;  // the session of the card that changes
};

void PrintTo(const Bystanders& bystanders, std::ostream* out) { *out << bystanders.name; }

class ACardChangeTest : public ManyCardsFixture, public ::testing::WithParamInterface<Bystanders> {
 protected:
  void addBystanders(int from, int to) {
    for (int i = from; i < to; ++i) GetParam().add(*this, i);
  }

  // What each sink operation on a fresh card walks, in order.
  std::vector<std::pair<std::string, std::uint64_t>> walksOfEachOperation() {
    const std::string session = GetParam().changedSession;
    const auto on = [this](const char* name, std::function<void()> change) {
      return std::pair<std::string, std::uint64_t>(name, walkedBy(change));
    };
    std::vector<std::pair<std::string, std::uint64_t>> walks;
    walks.push_back(on("publish a new card", [&] { EXPECT_TRUE(publish("fresh", session)); }));
    walks.push_back(on("publish it again", [&] { EXPECT_TRUE(publish("fresh", session)); }));
    walks.push_back(on("name its source", [&] {
      EXPECT_TRUE(run([&](auto reply) { host->setSourceProcessIdentifier(42, "computer-use", "fresh", {}, reply); }));
    }));
    walks.push_back(on("prepare a resize", [&] {
      EXPECT_TRUE(run([&](auto reply) {
        host->prepareOperationForProviderID("computer-use", "fresh", 3, "resize",
                                            Surface::macOSRemoteLayerWithContextID(7), 800, 600, {}, {}, reply);
      }));
    }));
    walks.push_back(on("complete it", [&] {
      EXPECT_TRUE(run([&](auto reply) { host->completeOperationForProviderID("computer-use", "fresh", 3, {}, reply); }));
    }));
    walks.push_back(on("note an interaction", [&] {
      EXPECT_TRUE(run([&](auto reply) { host->noteInteractionForProviderID("computer-use", "fresh", {}, reply); }));
    }));
    walks.push_back(on("end it", [&] { EXPECT_TRUE(willEnd("fresh")); }));
    walks.push_back(on("invalidate it", [&] { EXPECT_TRUE(invalidate("fresh")); }));
    return walks;
  }
};

TEST_P(ACardChangeTest, WalksNoCardItLeavesAlone) {
  if (GetParam().laidOut) layOut("S", kViewport);
  if (GetParam().liveSession != nullptr) {
    ASSERT_TRUE(publish("live", GetParam().liveSession));
  }
  addBystanders(0, 10);
  const auto beside10 = walksOfEachOperation();
  addBystanders(10, 1000);
  const auto beside1000 = walksOfEachOperation();
  EXPECT_EQ(beside10, beside1000) << "walks beside 10 and beside 1000 cards left alone";
}

INSTANTIATE_TEST_SUITE_P(
    Bystanders, ACardChangeTest,
    ::testing::Values(
        // The active session has no card, so the panel stays hidden however
        // many cards the others show.
        Bystanders{"CardsOfOtherSessionsWhileTheActiveOneHasNone", true, &addCardOfItsOwnSession, nullptr, "T"},
        Bystanders{"EndedCardsBesideAShownStack", true, &addEndedCard, "S", "S"},
        Bystanders{"CardsWhileNoSessionIsLaidOut", false, &addCardOfItsOwnSession, nullptr, "T"}),
    [](const ::testing::TestParamInfo<Bystanders>& param) { return std::string(param.param.name); });

class ManyCardsTest : public ManyCardsFixture {};

TEST_F(ManyCardsTest, APublishIntoAShownStackWalksTheOrderAtMostThreeTimes) {
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(publish("shown-" + std::to_string(i), "S"));
  for (int i = 0; i < 200; ++i) {
    const std::string id = "ended-" + std::to_string(i);
    ASSERT_TRUE(publish(id, "S"));
    ASSERT_TRUE(willEnd(id));
  }
  layOut("S", kViewport);
  ASSERT_TRUE(host->panel->isVisible());
  const std::uint64_t walked = walkedBy([&] { ASSERT_TRUE(publish("fresh", "S")); });
  // Once to find the cards that show, once to place them and once for their
  // cursor rectangles; ended cards are not walked, and the session's first
  // card answers whether it shows anything.
  EXPECT_LE(walked, 3 * host->presentationOrder.size() + 1);
}

TEST_F(ManyCardsTest, ABurstOfPublishesIntoAShownStackPlacesItsCardsOnce) {
  constexpr std::size_t kShown = 300, kBurst = 100;
  layOut("S", kViewport);
  for (std::size_t i = 0; i < kShown; ++i) ASSERT_TRUE(publish("shown-" + std::to_string(i), "S"));
  ASSERT_TRUE(host->panel->isVisible());
  std::vector<bool> answers;
  const std::uint64_t walked = walkedBy([&] {
    // All queued before the loop runs: one pass takes them all.
    for (std::size_t i = 0; i < kBurst; ++i) {
      host->publishPresentationForProviderID("computer-use", "burst-" + std::to_string(i), "S", "t",
                                             Surface::macOSRemoteLayerWithContextID(7), 1280, 800, {},
                                             [&answers](bool answer) { answers.push_back(answer); });
    }
    manual.loop.pump();
  });
  ASSERT_EQ(answers, std::vector<bool>(kBurst, true));
  // One placement of the whole stack, walked as for a lone publish, and not
  // one per publish.
  EXPECT_LE(walked, 3 * host->presentationOrder.size() + 1);
  const auto layouts = host->stackLayoutsForLayout(*host->presentationLayouts.at("S"));
  ASSERT_EQ(layouts.size(), 4u);
  EXPECT_EQ(host->basePresentationFrames, layouts[3].presentationFrames) << "the stack with every card of the burst";
}

// --- What a change decides ------------------------------------------------

TEST_F(ManyCardsTest, ManySessionsAreReportedOnceEachAndStackInPublishOrder) {
  layOut("S", kViewport);
  // Sessions published in an order other than that of their ids.
  std::vector<std::string> sessions;
  for (int i = 0; i < 60; ++i) sessions.push_back("session-" + std::to_string((i * 37) % 60));
  Activity started;
  std::vector<std::string> order;
  for (const auto& session : sessions) {
    ASSERT_TRUE(publish("card-of-" + session, session));
    ASSERT_TRUE(publish("second-of-" + session, session));
    started.emplace_back(session, true);
    order.push_back(keyOf("card-of-" + session));
    order.push_back(keyOf("second-of-" + session));
  }
  EXPECT_EQ(activity, started) << "each session once, as its first card came";
  EXPECT_EQ(host->presentationOrder, order);
  EXPECT_EQ(host->visiblePresentationIDs(), order) << "every session's cards stack";

  // Ending one card of a session reports nothing; ending the other reports
  // that session alone.
  activity.clear();
  ASSERT_TRUE(willEnd("card-of-" + sessions[5]));
  EXPECT_TRUE(activity.empty());
  ASSERT_TRUE(invalidate("second-of-" + sessions[5]));
  EXPECT_EQ(activity, (Activity{{sessions[5], false}}));

  // Taking every card away reports the rest inactive in the order of their ids.
  activity.clear();
  host->removeAllPresentationsForProviderID("computer-use");
  std::set<std::string> rest(sessions.begin(), sessions.end());
  rest.erase(sessions[5]);
  Activity stopped;
  for (const auto& session : rest) stopped.emplace_back(session, false);
  EXPECT_EQ(activity, stopped);
  EXPECT_TRUE(host->reportedActiveSessionIDs.empty());
}

// The plain definitions, over the host's properties, that the host's own
// bookkeeping must agree with.
class PlainModel {
 public:
  explicit PlainModel(const KorvoRemoteHostedPIPHost& host) : host_(host) {}

  std::vector<std::string> visible() const {
    std::vector<std::string> keys;
    for (const auto& key : host_.presentationOrder) {
      const auto card = host_.attachments.find(key);
      if (card == host_.attachments.end()) continue;
      const auto& c = *card->second;
      const auto layout = host_.presentationLayouts.find(c.sessionID);
      const bool hiddenTurn = layout != host_.presentationLayouts.end() && !layout->second->hiddenTurnID.empty() &&
                              layout->second->hiddenTurnID == c.turnID;
      if (!host_.hiddenSessionIDs.contains(c.sessionID) && !c.rootLayer->isHidden() && !hiddenTurn) {
        keys.push_back(key);
      }
    }
    return keys;
  }
  // Whether `visibleKeys` (as visible() gives them) hold a card of `session`.
  bool showsSession(const std::vector<std::string>& visibleKeys, const std::string& session) const {
    return !session.empty() && std::any_of(visibleKeys.begin(), visibleKeys.end(), [&](const std::string& key) {
      return host_.attachments.at(key)->sessionID == session;
    });
  }
  std::set<std::string> activeSessions() const {
    std::set<std::string> active;
    for (const auto& [key, card] : host_.attachments) {
      if (card->presentationActive && !card->sessionID.empty()) active.insert(card->sessionID);
    }
    return active;
  }
  // The reports an activity report now makes after `reported`.
  static Activity edges(const std::set<std::string>& reported, const std::set<std::string>& active) {
    Activity reports;
    for (const auto& session : reported) {
      if (!active.contains(session)) reports.emplace_back(session, false);
    }
    for (const auto& session : active) {
      if (!reported.contains(session)) reports.emplace_back(session, true);
    }
    return reports;
  }

 private:
  const KorvoRemoteHostedPIPHost& host_;
};

TEST_F(ManyCardsTest, ALongRandomRunAgreesWithThePlainDefinitions) {
  std::mt19937 random(7);
  const auto pick = [&random](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
  const auto session = [&] { return "S" + std::to_string(pick(12)); };
  const auto turn = [&] { return "t" + std::to_string(pick(3)); };
  const auto presentation = [&] { return "p" + std::to_string(pick(40)); };
  const auto picture = pictureOf(64, 48);
  std::uint64_t revision = 0;

  PlainModel plain(*host);
  std::vector<std::string> order;  // what the stack's order must be
  std::set<std::string> reported;
  const auto toFront = [&order](const std::string& key) {
    std::erase(order, key);
    order.push_back(key);
  };
  // Each change, whether it reports activity, and what it does to the order.
  const std::vector<std::pair<const char*, std::function<bool()>>> changes = {
      {"publish", [&] {
         const std::string id = presentation();
         if (publish(id, session(), turn())) toFront(keyOf(id));
         return true;
       }},
      {"end", [&] {
         const std::string id = presentation();
         // Ending no card reports nothing.
         if (!willEnd(id)) return false;
         std::erase(order, keyOf(id));
         return true;
       }},
      {"invalidate", [&] {
         const std::string id = presentation();
         invalidate(id);
         std::erase(order, keyOf(id));
         return true;
       }},
      {"push or refresh a bitmap", [&] {
         const std::string id = presentation();
         const bool existed = host->attachments.contains(keyOf(id, "browser-use"));
         if (host->upsertBitmapPresentation(id, session(), turn(), picture, ++revision) && !existed) {
           toFront(keyOf(id, "browser-use"));
         }
         // A refresh, which may move the card to another session, reports nothing.
         return !existed;
       }},
      {"click a card", [&] {
         if (order.empty()) return false;
         const std::string key = order[static_cast<std::size_t>(pick(static_cast<int>(order.size())))];
         if (key != order.back()) {
           host->handleClickPresentationID(key);
           toFront(key);
         }
         return false;
       }},
      {"hide or show a session", [&] {
         const std::string id = session();
         host->setSessionHidden(id, !host->hiddenSessionIDs.contains(id));
         return false;
       }},
      {"lay a session out, maybe hiding a turn", [&] {
         const std::string id = session();
         // As the script's layout update does: the hidden turn first.
         host->setHiddenTurnForSessionID(id, pick(2) == 0 ? turn() : "");
         layOut(id, kViewport, pick(4) != 0, pick(2) == 0);
         return false;
       }},
      {"clear a layout", [&] {
         host->clearPresentationLayoutForSessionID(session());
         return false;
       }},
      {"remove the browser cards", [&] {
         host->removeAllPresentationsForProviderID("browser-use");
         std::erase_if(order, [](const std::string& key) { return key.starts_with("11:browser-use"); });
         return true;
       }},
  };
  const std::vector<int> weights = {20, 14, 14, 10, 8, 4, 6, 2, 1};

  for (int step = 0; step < 2500; ++step) {
    const auto& [name, change] = changes[static_cast<std::size_t>(
        std::discrete_distribution<int>(weights.begin(), weights.end())(random))];
    SCOPED_TRACE(::testing::Message() << "step " << step << ": " << name);
    activity.clear();
    const bool reports = change();
    const Activity expected = reports ? PlainModel::edges(reported, plain.activeSessions()) : Activity{};
    ASSERT_EQ(activity, expected);
    if (reports) reported = plain.activeSessions();
    ASSERT_EQ(host->reportedActiveSessionIDs, reported);
    ASSERT_EQ(host->presentationOrder, order);
    const std::vector<std::string> visible = plain.visible();
    ASSERT_EQ(host->visiblePresentationIDs(), visible);
    for (int i = 0; i < 12; ++i) {
      const std::string id = "S" + std::to_string(i);
      ASSERT_EQ(host->hasVisiblePresentationForSessionID(id), plain.showsSession(visible, id)) << id;
    }
    // Laying the active session out shows the preferred corner's stack of
    // the visible cards whenever the session shows one and all four corners
    // have room.
    const auto active = host->presentationLayouts.find(host->activeSessionID);
    if (active != host->presentationLayouts.end()) {
      const auto& record = active->second;
      const auto stacks = host->stackLayoutsForLayout(*record);
      const bool shows = record->visible && plain.showsSession(visible, record->sessionID) && stacks.size() == 4;
      host->applyLayout(record, true);
      if (shows) {
        ASSERT_TRUE(host->panel->isVisible());
        ASSERT_EQ(host->basePresentationFrames, stacks[static_cast<std::size_t>(host->preferredCorner)].presentationFrames);
      }
    }
  }
}

}  // namespace
}  // namespace korvo::pipdeck::testing
