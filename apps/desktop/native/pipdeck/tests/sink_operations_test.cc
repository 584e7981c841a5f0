// The sink operations as a provider drives them: refusals answered on the
// caller's thread before the main queue runs, every reply exactly once, and
// which of the host's collections each path cleans.
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_attachment.h"
#include "apps/desktop/native/pipdeck/tests/host_fixture.h"
#include "platform/image/png_codec.h"
#include "platform/layer_tree/remote_layers.h"

namespace korvo::pipdeck::testing {
namespace {

using Surface = KorvoHostedPresentationSurface;

// Non-finite sizes are refused by the publish and prepare checks, just as zero and negative ones
// are.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A bitmap of exactly 16,777,216 bytes passes the checks; one byte more is refused before the
// queue runs.
constexpr std::size_t k16MiB = std::size_t{16} << 20;

// Every answer a reply got, in order; a reply answered twice shows twice.
struct Replies {
  std::vector<bool> answers;
  // The lambda captures this, so the Replies must outlive every call it is passed to; accepted
  // work answers only when the host's loop runs, a refusal at once.
  KorvoHostedPresentationProviderSink::Reply reply() {
    return [this](bool answer) { answers.push_back(answer); };
  }
};

// Four bytes per pixel, each 0x80; the encoder's result is dereferenced, so the tests rely on the
// encoding succeeding for these sizes.
std::vector<std::uint8_t> pngOf(std::uint32_t width, std::uint32_t height) {
  return *platform::encodePng({width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0x80)});
}

class SinkTest : public HostFixture {
 protected:
  // Runs everything queued on the host's loop; until then a reply for work that passed the checks
  // stays unanswered.
  void drain() { manual.loop.pump(); }

  // Publishes a remote card and runs the queue; answers the reply.
  bool publish(const std::string& presentation, const std::string& session = "S",
               const std::string& provider = "computer-use", std::uint32_t contextID = 7,
               double width = 1920, double height = 1080) {
    Replies replies;
    host->publishPresentationForProviderID(provider, presentation, session, "t1",
                                           Surface::macOSRemoteLayerWithContextID(contextID), width, height,
                                           {}, replies.reply());
    drain();
    // A fresh Replies per call, so exactly one answer is expected, and only a single true counts
    // as shown.
    EXPECT_EQ(replies.answers.size(), 1u);
    return replies.answers == std::vector<bool>{true};
  }

  // Calls each operation that answers from the queue once, on card "p"
  // (invalidate on `invalidated`), with arguments that pass the checks.
  void callEachQueuedOperation(Replies& replies, const KorvoHostedPresentationProviderSink::StillCurrent& stillCurrent,
                               const std::string& invalidated = "p") {
    // Seven calls in all, so a test that refuses them all expects seven false answers; the publish
    // is of card q so that card p can be checked untouched.
    host->publishPresentationForProviderID("computer-use", "q", "S", "", Surface::macOSRemoteLayerWithContextID(7),
                                           100, 100, stillCurrent, replies.reply());
    host->setSourceProcessIdentifier(42, "computer-use", "p", stillCurrent, replies.reply());
    // Operation 5, a resize to 800 by 600 on remote context 7, passes every immediate prepare
    // check.
    host->prepareOperationForProviderID("computer-use", "p", 5, "resize", Surface::macOSRemoteLayerWithContextID(7),
                                        800, 600, {}, stillCurrent, replies.reply());
    host->completeOperationForProviderID("computer-use", "p", 0, stillCurrent, replies.reply());
    host->willEndPresentationForProviderID("computer-use", "p", stillCurrent, replies.reply());
    host->invalidatePresentationForProviderID("computer-use", invalidated, stillCurrent, replies.reply());
    host->noteInteractionForProviderID("computer-use", "p", stillCurrent, replies.reply());
  }

  // The presentation and provider ids must both be non-empty, since an empty one gives no key and
  // the result is dereferenced.
  std::string keyOf(const std::string& presentation, const std::string& provider = "computer-use") const {
    return *KorvoRemoteHostedPIPHost::presentationKeyForProviderID(provider, presentation);
  }

  // Null both when no card has the key and when the card stored there is not a remote one.
  KorvoRemoteHostedPIPAttachment* remoteCard(const std::string& presentation) {
    const auto card = host->attachments.find(keyOf(presentation));
    return card == host->attachments.end() ? nullptr
                                           : dynamic_cast<KorvoRemoteHostedPIPAttachment*>(card->second.get());
  }
};

TEST_F(SinkTest, RefusedPublishesAnswerFalseAtOnceAndChangeNothing) {
  // Surface{7, 2, {}} below builds a surface of a kind the checks do not know; 7680 by 4320 is the
  // largest declared bitmap size accepted.
  const struct {
    const char* name;
    std::string provider, presentation, session;
    Surface surface;
    double width, height;
  } cases[] = {
      {"no provider id", "", "p", "S", Surface::macOSRemoteLayerWithContextID(7), 100, 100},
      {"no presentation id", "computer-use", "", "S", Surface::macOSRemoteLayerWithContextID(7), 100, 100},
      {"no session", "computer-use", "p", "", Surface::macOSRemoteLayerWithContextID(7), 100, 100},
      {"zero width", "computer-use", "p", "S", Surface::macOSRemoteLayerWithContextID(7), 0, 100},
      {"negative height", "computer-use", "p", "S", Surface::macOSRemoteLayerWithContextID(7), 100, -1},
      {"infinite width", "computer-use", "p", "S", Surface::macOSRemoteLayerWithContextID(7), kInf, 100},
      {"NaN height", "computer-use", "p", "S", Surface::macOSRemoteLayerWithContextID(7), 100, kNaN},
      {"context 0", "computer-use", "p", "S", Surface::macOSRemoteLayerWithContextID(0), 100, 100},
      {"unknown kind", "computer-use", "p", "S", Surface{7, 2, {}}, 100, 100},
      {"empty bitmap", "computer-use", "p", "S", Surface::bitmapWithData({}), 100, 100},
      {"bitmap one byte over 16 MiB", "computer-use", "p", "S",
       Surface::bitmapWithData(std::vector<std::uint8_t>(k16MiB + 1, 1)), 7680, 4320},
      {"bitmap one unit too wide", "computer-use", "p", "S", Surface::bitmapWithData({1}), 7681, 4320},
      {"bitmap one unit too high", "computer-use", "p", "S", Surface::bitmapWithData({1}), 7680, 4321},
  };
  // Each case is refused synchronously, before drain, and draining adds no second answer.
  for (const auto& c : cases) {
    Replies replies;
    host->publishPresentationForProviderID(c.provider, c.presentation, c.session, "", c.surface, c.width, c.height,
                                           {}, replies.reply());
    EXPECT_EQ(replies.answers, std::vector<bool>{false}) << c.name << ": answered before the queue ran";
    drain();
    EXPECT_EQ(replies.answers.size(), 1u) << c.name;
  }
  // Checked once after every case: none of the refusals created the panel or stored a card.
  EXPECT_EQ(host->panel, nullptr);
  EXPECT_TRUE(host->attachments.empty());
}

TEST_F(SinkTest, PublishesAtTheLimitsPassTheChecksAndAnswerFromTheQueue) {
  const struct {
    const char* name;
    Surface surface;
    double width, height;
    bool shown;
  } cases[] = {
      // 16 MiB that decode as nothing: past the checks, refused by the decoder.
      {"bitmap of 16 MiB at 7680 x 4320", Surface::bitmapWithData(std::vector<std::uint8_t>(k16MiB, 1)), 7680,
       4320, false},
      {"a real picture", Surface::bitmapWithData(pngOf(40, 30)), 40, 30, true},
      {"a remote tree of any size", Surface::macOSRemoteLayerWithContextID(9), 1e9, 1e9, true},
  };
  for (const auto& c : cases) {
    Replies replies;
    host->publishPresentationForProviderID("computer-use", c.name, "S", "", c.surface, c.width, c.height,
                                           {}, replies.reply());
    // These pass every immediate check, so nothing is answered until drain; whether the card shows
    // then depends on decoding.
    EXPECT_TRUE(replies.answers.empty()) << c.name;
    drain();
    EXPECT_EQ(replies.answers, std::vector<bool>{c.shown}) << c.name;
    // The case name doubles as the presentation id, and the card is stored only when the answer is
    // true.
    EXPECT_EQ(host->attachments.contains(keyOf(c.name)), c.shown) << c.name;
  }
}

TEST_F(SinkTest, ABitmapPublishDecodesNoMoreThanTheLimitWhateverSizeItDeclares) {
  Replies replies;
  // Declared small; the picture is one pixel wider than any card may show.
  host->publishPresentationForProviderID("computer-use", "p", "S", "", Surface::bitmapWithData(pngOf(7681, 1)), 10,
                                         10, {}, replies.reply());
  drain();
  // The false comes only after draining, so the limit is applied to what the decoder finds, not to
  // the declared 10 by 10 that passed at once.
  EXPECT_EQ(replies.answers, std::vector<bool>{false});
  EXPECT_TRUE(host->attachments.empty());
}

TEST_F(SinkTest, RefusedPreparesAnswerFalseAtOnce) {
  // A remote card at 1920 by 1080 to prepare against; a prepare takes only a remote layer surface
  // with a non-zero context and a positive finite size.
  ASSERT_TRUE(publish("p"));
  const struct {
    const char* name;
    std::string presentation;
    Surface surface;
    double width, height;
  } cases[] = {
      {"no presentation id", "", Surface::macOSRemoteLayerWithContextID(8), 100, 100},
      {"bitmap surface", "p", Surface::bitmapWithData({1}), 100, 100},
      {"context 0", "p", Surface::macOSRemoteLayerWithContextID(0), 100, 100},
      {"zero width", "p", Surface::macOSRemoteLayerWithContextID(8), 0, 100},
      {"infinite height", "p", Surface::macOSRemoteLayerWithContextID(8), 100, kInf},
  };
  for (const auto& c : cases) {
    Replies replies;
    host->prepareOperationForProviderID("computer-use", c.presentation, 5, "replace", c.surface, c.width, c.height,
                                        {}, {}, replies.reply());
    EXPECT_EQ(replies.answers, std::vector<bool>{false}) << c.name;
    drain();
    EXPECT_EQ(replies.answers.size(), 1u) << c.name;
  }
  // No refused prepare left an operation pending or changed the size the card last committed.
  EXPECT_TRUE(host->pendingOperations.empty());
  EXPECT_EQ(remoteCard("p")->committedProducerSize, Size(1920, 1080));
}

TEST_F(SinkTest, WorkQueuedBeforeTheHostStopsAnswersFalseAndTouchesNothing) {
  ASSERT_TRUE(publish("p"));
  Replies replies;
  host->publishPresentationForProviderID("computer-use", "q", "S", "", Surface::macOSRemoteLayerWithContextID(7),
                                         100, 100, {}, replies.reply());
  host->setSourceProcessIdentifier(42, "computer-use", "p", {}, replies.reply());
  host->noteInteractionForProviderID("computer-use", "p", {}, replies.reply());
  host->completeOperationForProviderID("computer-use", "p", 0, {}, replies.reply());
  host->invalidatePresentationForProviderID("computer-use", "p", {}, replies.reply());
  ASSERT_TRUE(replies.answers.empty());
  // Stopping the host before the queue drains turns each of the five queued calls into a false
  // answer.
  host->stopHost();
  drain();
  EXPECT_EQ(replies.answers, std::vector<bool>(5, false));
  // Card p and the panel from the earlier publish are gone after the stop.
  EXPECT_EQ(host->panel, nullptr);
  EXPECT_TRUE(host->attachments.empty());
  // Nor is an activity report raised for a card that never showed.
  EXPECT_EQ(activity, (std::vector<std::pair<std::string, bool>>{{"S", true}, {"S", false}}));

  // A host already gone answers false too.
  host->willEndPresentationForProviderID("computer-use", "p", {}, replies.reply());
  // The host is dropped before its queued willEnd runs, and that reply still gets exactly one
  // false.
  host.reset();
  drain();
  EXPECT_EQ(replies.answers.size(), 6u);
  EXPECT_FALSE(replies.answers.back());
}

TEST_F(SinkTest, WorkWhoseCallerIsNoLongerCurrentWhenItComesUpAnswersFalseAndTouchesNothing) {
  ASSERT_TRUE(publish("p"));
  ASSERT_TRUE(publish("other"));
  Replies replies;
  // Read when each queued call comes up, not when it is made: all seven pass at call time and are
  // refused once this turns false.
  bool current = true;
  const auto stillCurrent = [&current] { return current; };
  callEachQueuedOperation(replies, stillCurrent, "other");
  current = false;
  drain();
  EXPECT_EQ(replies.answers, std::vector<bool>(7, false));
  // Card q was never added, and invalidating other left it in the order; p has no source process
  // and no pending prepare.
  EXPECT_EQ(host->presentationOrder, (std::vector<std::string>{keyOf("p"), keyOf("other")}));
  EXPECT_EQ(remoteCard("p")->sourceProcessIdentifier, 0);
  EXPECT_TRUE(host->pendingOperations.empty());
  EXPECT_EQ(remoteCard("p")->committedProducerSize, Size(1920, 1080));
}

// Given up as the process exits, the loop drops its queued work unrun and
// drops what comes later at once.
TEST_F(SinkTest, WorkTheLoopDropsUnrunAnswersFalseOnce) {
  ASSERT_TRUE(publish("p"));
  Replies replies;
  callEachQueuedOperation(replies, {});
  ASSERT_TRUE(replies.answers.empty());
  // Each of the seven queued replies is answered false inside giveUp itself, before any drain.
  manual.loop.giveUp();
  EXPECT_EQ(replies.answers, std::vector<bool>(7, false));
  // While given up, new calls are refused as they are made, taking the count to fourteen.
  callEachQueuedOperation(replies, {});
  EXPECT_EQ(replies.answers, std::vector<bool>(14, false));
  // Serving again runs none of the dropped work: no reply is answered twice and p is unchanged.
  manual.loop.serveAgain();
  drain();
  EXPECT_EQ(replies.answers.size(), 14u);
  EXPECT_EQ(host->presentationOrder, std::vector<std::string>{keyOf("p")});
  EXPECT_EQ(remoteCard("p")->sourceProcessIdentifier, 0);
  EXPECT_TRUE(host->pendingOperations.empty());
}

TEST_F(SinkTest, CallsFromAnotherThreadTakeEffectInOrderOnTheHostsLoop) {
  Replies replies;
  std::thread provider([&] {
    for (const char* id : {"a", "b", "c"}) {
      host->publishPresentationForProviderID("computer-use", id, "S", "", Surface::macOSRemoteLayerWithContextID(7),
                                             100, 100, {}, replies.reply());
    }
    host->publishPresentationForProviderID("computer-use", "a", "S", "", Surface::macOSRemoteLayerWithContextID(7),
                                           100, 100, {}, replies.reply());
  });
  provider.join();
  // None of the four was answered on the provider thread; all come from the drain after the join.
  EXPECT_TRUE(replies.answers.empty());
  drain();
  EXPECT_EQ(replies.answers, std::vector<bool>(4, true));
  // The order lists back to front: republishing a moves it in front of c, giving b, c, a.
  EXPECT_EQ(host->presentationOrder, (std::vector<std::string>{keyOf("b"), keyOf("c"), keyOf("a")}));
}

TEST_F(SinkTest, RepublishingReplacesTheCardInFrontAndKeepsItsMotionState) {
  ASSERT_TRUE(publish("a"));
  ASSERT_TRUE(publish("b"));
  // Kept to check that the republish stores a new card and detaches the old one's root layer.
  const auto first = host->attachments.at(keyOf("a"));
  host->basePresentationFrames[keyOf("a")] = {1, 2, 3, 4};
  host->followerMotion.setOffset({5, 5}, keyOf("a"));
  host->pendingOperations[keyOf("a")] = 9;
  // Same key with new context 11: the card is replaced and moved to the front while its frame,
  // offset and pending operation stay.
  ASSERT_TRUE(publish("a", "S", "computer-use", 11));
  EXPECT_EQ(host->presentationOrder, (std::vector<std::string>{keyOf("b"), keyOf("a")}));
  EXPECT_EQ(host->attachments.size(), 2u);
  EXPECT_NE(host->attachments.at(keyOf("a")), first);
  EXPECT_EQ(first->rootLayer->superlayer(), nullptr);
  EXPECT_TRUE(host->basePresentationFrames.contains(keyOf("a")));
  EXPECT_EQ(host->followerMotion.offsetForPresentationID(keyOf("a")), Point(5, 5));
  EXPECT_EQ(host->pendingOperations.at(keyOf("a")), 9u);
}

TEST_F(SinkTest, APublishWithAnEmptyTurnShowsAndAdoptsAVisibleSession) {
  // A layout for session S and no active session, so the publish can show the panel and make S
  // active.
  layOut("S", {0, 0, 1200, 800});
  host->activeSessionID.clear();
  Replies replies;
  host->publishPresentationForProviderID("computer-use", "p", "S", "", Surface::macOSRemoteLayerWithContextID(7),
                                         1920, 1080, {}, replies.reply());
  drain();
  ASSERT_EQ(replies.answers, std::vector<bool>{true});
  EXPECT_EQ(host->activeSessionID, "S");
  EXPECT_TRUE(host->panel->isVisible());
  // 1920 by 1080 fitted to a width of 360 keeps the ratio: 1080 × 360 / 1920 = 202.5.
  EXPECT_EQ(host->attachments.at(keyOf("p"))->displaySize, Size(360, 202.5));
  EXPECT_EQ(activity, (std::vector<std::pair<std::string, bool>>{{"S", true}}));
  // Without a layout for its session a card stays off screen.
  ASSERT_TRUE(publish("q", "T"));
  EXPECT_EQ(host->activeSessionID, "S");
}

TEST_F(SinkTest, ACardThatCannotBeMadeLeavesItsKeyEmptyAndReportsTheLoss) {
  // Card p shows first, so the failed republish of the same key has a card to replace.
  ASSERT_TRUE(publish("p", "S"));
  Replies replies;
  // Two bytes pass the size checks but cannot be decoded, so the false comes from the queue.
  host->publishPresentationForProviderID("computer-use", "p", "S", "", Surface::bitmapWithData({0x89, 0x50}), 10,
                                         10, {}, replies.reply());
  drain();
  EXPECT_EQ(replies.answers, std::vector<bool>{false});
  EXPECT_TRUE(host->attachments.empty());
  // The existing card was dropped with the failed republish, and its loss reported as S false
  // after S true.
  EXPECT_EQ(activity, (std::vector<std::pair<std::string, bool>>{{"S", true}, {"S", false}}));
}

TEST_F(SinkTest, SourceProcessesAreKeptForLiveRemoteCardsOnly) {
  ASSERT_TRUE(publish("p"));
  // Card b belongs to browser-use and is not a remote card, so it takes no source process.
  addCard("b", "S", {100, 100});
  const struct {
    std::int32_t pid;
    std::string provider, presentation;
    bool accepted;
  } cases[] = {
      {42, "computer-use", "p", true}, {0, "computer-use", "p", false}, {-3, "computer-use", "p", false},
      {42, "browser-use", "b", false}, {42, "computer-use", "gone", false},
  };
  // The pid must be positive and the card must exist and be remote; only the first case is
  // accepted, so 42 stays.
  for (const auto& c : cases) {
    Replies replies;
    host->setSourceProcessIdentifier(c.pid, c.provider, c.presentation, {}, replies.reply());
    EXPECT_TRUE(replies.answers.empty());
    drain();
    EXPECT_EQ(replies.answers, std::vector<bool>{c.accepted}) << c.pid << " " << c.presentation;
  }
  EXPECT_EQ(remoteCard("p")->sourceProcessIdentifier, 42);
}

TEST_F(SinkTest, PreparesResizeOrReplaceTheProducerAndCompletesMatchThem) {
  ASSERT_TRUE(publish("p", "S", "computer-use", 7));
  addCard("b", "S", {100, 100});
  const auto producerContext = [&] {
    return std::dynamic_pointer_cast<platform::LayerHost>(remoteCard("p")->producerHostLayer)->contextId();
  };
  const struct {
    const char* name;
    std::string provider, presentation;
    std::uint64_t operation;
    std::string kind;
    std::uint32_t context;
    bool accepted;
    std::uint32_t shownContext;
  } prepares[] = {
      {"resize keeps the context", "computer-use", "p", 3, "resize", 8, true, 7},
      {"replace shows the new one", "computer-use", "p", 4, "replace", 8, true, 8},
      {"a bitmap card", "browser-use", "b", 5, "replace", 9, false, 8},
      {"no card", "computer-use", "gone", 6, "replace", 9, false, 8},
  };
  // A resize keeps context 7 shown while a replace swaps in 8; refused prepares leave 8 shown, and
  // each accepted prepare replaces the pending operation, leaving 4.
  for (const auto& c : prepares) {
    Replies replies;
    host->prepareOperationForProviderID(c.provider, c.presentation, c.operation, c.kind,
                                        Surface::macOSRemoteLayerWithContextID(c.context), 1000, 2000, {},
                                        {}, replies.reply());
    drain();
    EXPECT_EQ(replies.answers, std::vector<bool>{c.accepted}) << c.name;
    EXPECT_EQ(producerContext(), c.shownContext) << c.name;
  }
  EXPECT_EQ(remoteCard("p")->committedProducerSize, Size(1000, 2000));
  // The last accepted size, 1000 by 2000, keeps its 1:2 ratio on the card at 140 by 280.
  EXPECT_EQ(remoteCard("p")->displaySize, Size(140, 280));
  EXPECT_EQ(host->pendingOperations, (std::map<std::string, std::uint64_t>{{keyOf("p"), 4}}));

  const struct {
    std::string presentation;
    std::uint64_t operation;
    bool matches;
  } completes[] = {{"p", 3, false}, {"p", 4, true}, {"p", 4, false}, {"p", 0, true}, {"gone", 0, true}};
  // Completing 3 fails while 4 is pending; 4 matches and clears it, so a second 4 fails; with
  // nothing pending, operation 0 is answered true, even for a missing card.
  for (const auto& c : completes) {
    Replies replies;
    host->completeOperationForProviderID("computer-use", c.presentation, c.operation, {}, replies.reply());
    drain();
    EXPECT_EQ(replies.answers, std::vector<bool>{c.matches}) << c.presentation << " " << c.operation;
  }
  EXPECT_TRUE(host->pendingOperations.empty());
}

TEST_F(SinkTest, AnEndedCardStaysStoredUntilInvalidatedThenThePanelGoes) {
  // A visible panel is needed to see it hide after the last active card ends.
  layOut("S", {0, 0, 1200, 800});
  ASSERT_TRUE(publish("p"));
  ASSERT_TRUE(host->panel->isVisible());
  Replies replies;
  // Ending hides the card and takes it out of the order and activity but keeps it stored.
  host->willEndPresentationForProviderID("computer-use", "p", {}, replies.reply());
  drain();
  const auto& card = host->attachments.at(keyOf("p"));
  EXPECT_TRUE(card->rootLayer->isHidden());
  EXPECT_FALSE(card->presentationActive);
  EXPECT_TRUE(host->presentationOrder.empty());
  EXPECT_EQ(activity, (std::vector<std::pair<std::string, bool>>{{"S", true}, {"S", false}}));
  // The panel stays visible until the fixture's clock is advanced past the end.
  advance(1);
  EXPECT_FALSE(host->panel->isVisible());

  host->noteInteractionForProviderID("computer-use", "p", {}, replies.reply());
  host->invalidatePresentationForProviderID("computer-use", "p", {}, replies.reply());
  host->invalidatePresentationForProviderID("computer-use", "p", {}, replies.reply());
  host->noteInteractionForProviderID("computer-use", "p", {}, replies.reply());
  host->willEndPresentationForProviderID("computer-use", "p", {}, replies.reply());
  drain();
  // The earlier willEnd gives the first true; an interaction with the ended but stored card is
  // accepted, the first invalidate removes it, and every later call finds no card.
  EXPECT_EQ(replies.answers, (std::vector<bool>{true, true, true, false, false, false}));
  EXPECT_TRUE(host->attachments.empty());
}

// Where a card's key is still found after a path ran.
struct Kept {
  // One flag per collection: attachments, order, base frames, follower offsets and pending
  // operations.
  bool stored, ordered, baseFrame, follower, pending;
  friend bool operator==(const Kept&, const Kept&) = default;
};

TEST_F(SinkTest, EachPathCleansItsOwnCollections) {
  const struct {
    const char* name;
    std::function<void()> act;
    Kept kept;
  } cases[] = {
      {"republish", [&] { publish("p"); }, {true, true, true, true, true}},
      {"will end",
       [&] {
         host->willEndPresentationForProviderID("computer-use", "p", {}, {});
         drain();
       },
       {true, false, true, false, true}},
      {"invalidate",
       [&] {
         host->invalidatePresentationForProviderID("computer-use", "p", {}, {});
         drain();
       },
       {false, false, false, false, false}},
      {"remove the provider's cards", [&] { host->removeAllPresentationsForProviderID("computer-use"); },
       {false, false, false, false, false}},
  };
  // Each case starts from a published p with a base frame, offset and pending operation set by
  // hand, then checks which survive its path.
  for (const auto& c : cases) {
    ASSERT_TRUE(publish("p"));
    const std::string key = keyOf("p");
    host->basePresentationFrames[key] = {1, 2, 3, 4};
    host->followerMotion.setOffset({5, 5}, key);
    host->pendingOperations[key] = 9;
    c.act();
    const Kept kept{host->attachments.contains(key),
                    host->presentationOrder.contains(key),
                    host->basePresentationFrames.contains(key), host->followerMotion.offsets().contains(key),
                    host->pendingOperations.contains(key)};
    // Ending keeps the card stored with its frame and pending operation but drops it from the
    // order and the follower; invalidating or removing clears all five.
    EXPECT_EQ(kept, c.kept) << c.name;
    // std::nullopt removes the cards of every provider, so the next case starts empty.
    host->removeAllPresentationsForProviderID(std::nullopt);
  }
}

TEST_F(SinkTest, RemovingOneProvidersCardsKeepsTheOthersAndThePanel) {
  layOut("S", {0, 0, 1200, 800});
  ASSERT_TRUE(publish("c"));
  addCard("b", "S", {100, 100});
  // Only computer-use's card c goes; browser-use's b stays in the order, the panel keeps its
  // parent window and the largest display size is still 360.
  host->removeAllPresentationsForProviderID("computer-use");
  EXPECT_EQ(host->presentationOrder, std::vector<std::string>{keyOf("b", "browser-use")});
  EXPECT_EQ(host->panel->parentWindow(), owner.get());
  EXPECT_DOUBLE_EQ(host->maxDisplaySize(), 360);
}

}  // namespace
}  // namespace korvo::pipdeck::testing
