// The host protocol as the app calls it through the provider's connection:
// every call goes to the sink under "computer-use" with its arguments in order
// and the app's reply, which is answered exactly once; what the sink cannot
// take is answered false at once, and once the connection is no longer the
// current one its calls change nothing.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "apps/desktop/native/pipdeck/tests/host_fixture.h"
#include "extensions/computerControl/native/macos/korvo_computer_use_presentation_provider.h"
#include "extensions/computerControl/native/macos/tests/recording_sink.h"
#include "extensions/computerControl/native/macos/tests/scripted_rendezvous.h"
#include "platform/runloop/testing/manual_loop.h"

namespace korvo::computer_control::testing {
namespace {

using Provider = KorvoComputerUsePresentationProvider;
using Call = std::function<void(KorvoRemoteHostedPIPHostXPCProtocol&, KorvoRemoteHostedPIPHostXPCProtocol::Reply)>;

// Non-finite values for the size and cursor cases below; NaN and both infinities are each used.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every answer a reply got.
struct Answers {
  // Each answer a reply gets is appended here, so comparing against a one-element vector shows
  // both the value and that the reply ran exactly once: a reply that never ran or ran twice
  // changes the size.
  std::vector<bool> values;
  // The closure captures this, so the Answers must outlive every call of the reply it hands out.
  KorvoRemoteHostedPIPHostXPCProtocol::Reply reply() {
    return [this](bool value) { values.push_back(value); };
  }
};

// One row per forwarded host call, pairing the call with the line RecordingSink is expected to
// record for it.
struct Forwarded {
  const char* name;
  Call call;
  const char* sinkCall;  // null: the sink hears nothing
};

// The expected lines show how forwarding reshapes arguments: "computer-use" is placed after the
// method name (after the pid for the source process), the surface prints as "remote:<id>" through
// RecordingSink::surfaceText, the fence payload {1, 2, 3} is recorded only as its size 3, and
// widths such as 1920.0 print as 1920.
const Forwarded kForwarded[] = {
    {"publish", [](auto& p, auto r) { p.publishPresentationWithID("p1", "thread-7", "turn-2", 77, 1920, 1080, r); },
     "publish computer-use p1 thread-7 turn-2 remote:77 1920 1080"},
    {"source process", [](auto& p, auto r) { p.setSourceProcessIdentifier(4242, "p1", r); },
     "setSourceProcessIdentifier 4242 computer-use p1"},
    {"prepare",
     [](auto& p, auto r) { p.prepareOperationWithPresentationID("p1", 9, "replace", 78, 800, 600, {1, 2, 3}, r); },
     "prepare computer-use p1 9 replace remote:78 800 600 3"},
    {"complete", [](auto& p, auto r) { p.completeOperationWithPresentationID("p1", 9, r); },
     "complete computer-use p1 9"},
    {"will end", [](auto& p, auto r) { p.willEndStreamWithPresentationID("p1", r); }, "willEnd computer-use p1"},
    {"invalidate", [](auto& p, auto r) { p.invalidatePresentationWithID("p1", r); }, "invalidate computer-use p1"},
    {"interaction", [](auto& p, auto r) { p.noteInteractionWithPresentationID("p1", r); },
     "noteInteraction computer-use p1"},
};

// A provider connected to the scripted app on `manual`'s loop.
struct ConnectedProvider {
  // Makes one provider and drives it to a single live connection: it runs both queued rendezvous
  // blocks and then pumps the loop, so their results reach the provider on the main queue.
  ConnectedProvider(std::weak_ptr<pipdeck::KorvoHostedPresentationProviderSink> sink, platform::ManualLoop& manual)
      : provider(Provider::initWithSink(std::move(sink), rendezvous, manual.loop)) {
    // Must come before startProvider, because the provider looks the app up when it starts; 4242
    // is the pid the rendezvous then targets.
    rendezvous->running[std::string(pipdeck::kComputerUseBundleIdentifiers[0])] = 4242;
    provider->startProvider();
    rendezvous->run();
    rendezvous->run();
    manual.loop.pump();
    // EXPECT rather than ASSERT because this is a constructor; connection() still uses at(0),
    // which throws instead of reading past the end if nothing connected.
    EXPECT_EQ(rendezvous->connections.size(), 1u);
  }

  ScriptedConnection& connection() { return *rendezvous->connections.at(0); }
  // What the connection exports, held as its queue holds it while it
  // delivers a call.
  std::shared_ptr<KorvoRemoteHostedPIPHostXPCProtocol> calls() { return connection().exported.lock(); }

  // Declared before provider on purpose: members are built in declaration order, and the
  // provider's initializer reads rendezvous, which would otherwise still be null.
  std::shared_ptr<ScriptedRendezvous> rendezvous = std::make_shared<ScriptedRendezvous>();
  std::shared_ptr<Provider> provider;
};

// The ways a connection stops being the provider's current one.
struct Ending {
  const char* name;
  std::function<void(ConnectedProvider&)> end;
};

// The "lost" ending captures manual by reference, so these functions must not outlive the
// ManualLoop passed in.
std::vector<Ending> endings(platform::ManualLoop& manual) {
  return {
      {"stopped", [](ConnectedProvider& c) { c.provider->stopProvider(); }},
      {"lost",
       [&manual](ConnectedProvider& c) {
         // Calls the connection's loss handler directly, as the platform would; the pump is needed
         // because the loss is handled on the main queue.
         c.connection().lossHandler();
         manual.loop.pump();
       }},
  };
}

class ForwardingTest : public ::testing::Test {
 protected:
  // Member order matters: manual and sink must exist before connected is built from them, and
  // calls is taken only once the connection exists.
  platform::ManualLoop manual;
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  ConnectedProvider connected{sink, manual};
  // Holding the exported object here keeps it callable in the tests even after the connection lets
  // go of it.
  std::shared_ptr<KorvoRemoteHostedPIPHostXPCProtocol> calls = connected.calls();
};

TEST_F(ForwardingTest, EveryCallReachesTheSinkWithItsArgumentsAndOneAnswer) {
  // Both sink answers are tried so the test shows the sink's own answer being passed through, not
  // a fixed true.
  for (const bool sinkAnswer : {true, false}) {
    sink->answer = sinkAnswer;
    for (const auto& forwarded : kForwarded) {
      Answers answers;
      // The sink keeps every line across iterations, so each check is made relative to the count
      // before the call.
      const auto before = sink->calls().size();
      forwarded.call(*calls, answers.reply());
      // ASSERT so that back() is not read when nothing was recorded.
      ASSERT_EQ(sink->calls().size(), before + 1) << forwarded.name;
      EXPECT_EQ(sink->calls().back(), forwarded.sinkCall) << forwarded.name;
      EXPECT_EQ(answers.values, std::vector<bool>{sinkAnswer}) << forwarded.name;
    }
  }
}

TEST_F(ForwardingTest, TheCursorLocationIsAnsweredTrueAndGoesNowhere) {
  // The second case uses values that the size checks refuse; the cursor call still answers true,
  // so its arguments are not checked.
  for (const auto& [x, y, active] : {std::tuple{10.0, 20.0, true}, std::tuple{kNaN, -kInf, false}}) {
    Answers answers;
    calls->setComputerUseCursorLocationWithX(x, y, active, answers.reply());
    EXPECT_EQ(answers.values, std::vector<bool>{true});
  }
  EXPECT_TRUE(sink->calls().empty());
}

TEST_F(ForwardingTest, SizesThatAreNotFiniteAreRefusedBeforeTheSink) {
  // Each case has exactly one non-finite width or height, in either publish or prepare.
  const Call cases[] = {
      [](auto& p, auto r) { p.publishPresentationWithID("p1", "t", "", 7, kInf, 100, r); },
      [](auto& p, auto r) { p.publishPresentationWithID("p1", "t", "", 7, 100, kNaN, r); },
      [](auto& p, auto r) { p.prepareOperationWithPresentationID("p1", 1, "resize", 7, -kInf, 100, {}, r); },
      [](auto& p, auto r) { p.prepareOperationWithPresentationID("p1", 1, "resize", 7, 100, kNaN, {}, r); },
  };
  for (const auto& call : cases) {
    Answers answers;
    call(*calls, answers.reply());
    EXPECT_EQ(answers.values, std::vector<bool>{false});
  }
  EXPECT_TRUE(sink->calls().empty());
}

TEST_F(ForwardingTest, OnceTheConnectionIsNoLongerCurrentEveryCallIsAnsweredFalseAndLeavesNothing) {
  // Each ending gets its own sink and provider, so the only line its sink records is the one from
  // the ending itself.
  for (const auto& c : endings(manual)) {
    const auto fresh = std::make_shared<RecordingSink>();
    ConnectedProvider ended(fresh, manual);
    // Taken before the ending, because a stop expires the connection's export and calls() would
    // then return null.
    const auto endedCalls = ended.calls();
    c.end(ended);
    for (const auto& forwarded : kForwarded) {
      Answers answers;
      forwarded.call(*endedCalls, answers.reply());
      EXPECT_EQ(answers.values, std::vector<bool>{false}) << c.name << ": " << forwarded.name;
    }
    // The single removeAll comes from the ending; none of the seven forwarded calls reached the
    // sink.
    EXPECT_EQ(fresh->calls(), std::vector<std::string>{"removeAll computer-use"}) << c.name;
  }
}

TEST_F(ForwardingTest, WithTheHostGoneEveryCallIsAnsweredFalseOnce) {
  // Drops the fixture's reference; the provider was handed only a weak_ptr to this sink, so the
  // sink is now gone.
  sink.reset();
  for (const auto& forwarded : kForwarded) {
    Answers answers;
    forwarded.call(*calls, answers.reply());
    EXPECT_EQ(answers.values, std::vector<bool>{false}) << forwarded.name;
  }
}

// The real host behind the provider.
class ForwardingToTheHostTest : public pipdeck::testing::HostFixture {};

TEST_F(ForwardingToTheHostTest, APublishShowsACardWhoseSessionIsTheThreadID) {
  ConnectedProvider connected(host, manual);
  Answers answers;
  connected.calls()->publishPresentationWithID("p1", "thread-7", "turn-2", 77, 1920, 1080, answers.reply());
  // The answer and the card are checked only after the loop runs.
  manual.loop.pump();
  EXPECT_EQ(answers.values, std::vector<bool>{true});
  // The key is computed by the host's own function from the provider ID and the presentation ID,
  // and is dereferenced on the assumption that it has a value.
  const auto key = *pipdeck::KorvoRemoteHostedPIPHost::presentationKeyForProviderID("computer-use", "p1");
  ASSERT_TRUE(host->attachments.contains(key));
  const auto& card = *host->attachments.at(key);
  EXPECT_EQ(card.sessionID, "thread-7");
  EXPECT_EQ(card.turnID, "turn-2");
  EXPECT_EQ(card.providerID, "computer-use");

  // A stop takes the provider's cards, and only those.
  addCard("tab-1", "thread-7", {100, 60});
  // The card from addCard is not the provider's, so it is the one card left after the stop.
  connected.provider->stopProvider();
  EXPECT_FALSE(host->attachments.contains(key));
  EXPECT_EQ(host->attachments.size(), 1u);
}

// The app's calls on their way to the main thread as the connection ends,
// and those its queue still delivers after.
TEST_F(ForwardingToTheHostTest, CallsOfAConnectionNoLongerCurrentPutNoCardBack) {
  // Each ending gets a new provider on the same host; the stopProvider at the end of the loop body
  // clears anything left before the next pass.
  for (const auto& c : endings(manual)) {
    ConnectedProvider connected(host, manual);
    const auto calls = connected.calls();
    Answers answers;
    calls->publishPresentationWithID("p1", "thread-7", "", 77, 640, 480, answers.reply());
    manual.loop.pump();
    ASSERT_EQ(host->attachments.size(), 1u) << c.name;

    // p2 is sent but not pumped, so it is still on its way when the connection ends; p3 and the
    // repeated p1 are sent after the end.
    calls->publishPresentationWithID("p2", "thread-7", "", 78, 640, 480, answers.reply());
    c.end(connected);
    calls->publishPresentationWithID("p3", "thread-7", "", 79, 640, 480, answers.reply());
    calls->publishPresentationWithID("p1", "thread-7", "", 77, 640, 480, answers.reply());
    manual.loop.pump();
    // Empty: the end removed p1, the in-flight p2 added nothing, and the republished p1 did not
    // bring it back.
    EXPECT_TRUE(host->attachments.empty()) << c.name;
    // Four answers: p1 before the end, then p2, p3 and the second p1; only the two sent after the
    // end are checked, and both must be false.
    ASSERT_EQ(answers.values.size(), 4u) << c.name;
    EXPECT_FALSE(answers.values[2]) << c.name;
    EXPECT_FALSE(answers.values[3]) << c.name;
    // For the "stopped" ending this is a second stop.
    connected.provider->stopProvider();
  }
}

}  // namespace
}  // namespace korvo::computer_control::testing
