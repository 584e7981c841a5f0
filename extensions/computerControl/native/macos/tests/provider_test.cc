// The provider's rendezvous and connection on the manual clock, with every
// platform step scripted: which app it finds, when ports, events and
// endpoints fail, and in which order late completions arrive.
#include <gtest/gtest.h>

#include "extensions/computerControl/native/macos/korvo_computer_use_presentation_provider.h"
#include "extensions/computerControl/native/macos/tests/recording_sink.h"
#include "extensions/computerControl/native/macos/tests/scripted_rendezvous.h"
#include "platform/runloop/testing/manual_loop.h"

namespace korvo::computer_control::testing {
namespace {

using Provider = KorvoComputerUsePresentationProvider;
using std::chrono::seconds;

// Pids for the main and dev bundles, so the process that was chosen can be read off
// sends[0].process.
constexpr pid_t kApp = 4242;
constexpr pid_t kDevApp = 5151;

class ComputerUseProviderTest : public ::testing::Test {
 protected:
  // Blocks never run hold their rendezvous: they go first.
  ~ComputerUseProviderTest() override {
    // Covers every rendezvous made through script(), including the fixture's own, and runs before
    // any member is destroyed.
    for (const auto& scripted : scripts) scripted->queued.clear();
  }

  // Another rendezvous, with the app running unless told otherwise.
  std::shared_ptr<ScriptedRendezvous> script(std::map<std::string, pid_t> running = {
                                                 {std::string(pipdeck::kComputerUseBundleIdentifiers[0]), kApp}}) {
    auto made = std::make_shared<ScriptedRendezvous>();
    made->running = std::move(running);
    // Registered so the destructor can clear its queued blocks.
    scripts.push_back(made);
    return made;
  }

  // Moves the manual clock; the provider's one-second retry ticks fire inside this call.
  void advance(double by) { manual.advance(platform::fromSeconds(by)); }
  void pump() { manual.loop.pump(); }
  std::string state() const { return provider->status().state; }

  // Runs the oldest attempt's two blocks (the wait for the endpoint, then the
  // Apple event) and what they hand back to the main queue.
  void completeRendezvous() {
    rendezvous->run();
    rendezvous->run();
    pump();
  }

  // Starts and connects; answers the connect call as `connected`.
  ScriptedConnection& connect(bool connected = true) {
    // start, run both rendezvous blocks, then answer the connect call; after a true answer the
    // provider sends the largest display size.
    provider->startProvider();
    completeRendezvous();
    EXPECT_EQ(rendezvous->connections.size(), 1u);
    auto& connection = *rendezvous->connections.back();
    if (!connection.connectReplies.empty()) connection.connectReplies.back()(connected);
    return connection;
  }

  platform::ManualLoop manual;
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::vector<std::shared_ptr<ScriptedRendezvous>> scripts;
  // Built after scripts, which is declared earlier, so script() can already push into it; provider
  // comes last because it uses sink, rendezvous and manual.
  std::shared_ptr<ScriptedRendezvous> rendezvous = script();
  std::shared_ptr<Provider> provider = Provider::initWithSink(sink, rendezvous, manual.loop);
};

TEST_F(ComputerUseProviderTest, NamesAndAnIdleStart) {
  EXPECT_EQ(provider->resourceID(), "korvo-computer-use-presentation-provider");
  EXPECT_EQ(provider->providerID(), "computer-use");
  EXPECT_EQ(provider->status(), (pipdeck::HostedPresentationStatus{"idle", {}, true}));
  // Creating a provider looks nothing up; lookups begin at start.
  EXPECT_EQ(rendezvous->lookups, 0);
}

TEST_F(ComputerUseProviderTest, ASecondStartStartsNothingNew) {
  EXPECT_EQ(provider->startProvider(), pipdeck::HostedPresentationStatus::started());
  EXPECT_EQ(provider->startProvider(), pipdeck::HostedPresentationStatus::alreadyStarted());
  // One port and two queued blocks show that the second start made no second attempt.
  EXPECT_EQ(rendezvous->ports.size(), 1u);
  EXPECT_EQ(rendezvous->queued.size(), 2u);
  EXPECT_EQ(state(), "connecting");
}

TEST_F(ComputerUseProviderTest, TheRendezvousSendsThePortToTheAppAndWaitsForItsEndpoint) {
  provider->startProvider();
  ASSERT_EQ(rendezvous->ports.size(), 1u);
  // This one port name must appear in the send right, the endpoint wait and the event.
  const std::uint32_t port = rendezvous->ports[0]->name();
  EXPECT_EQ(rendezvous->sendRights, std::vector<std::uint32_t>{port});
  completeRendezvous();
  ASSERT_EQ(rendezvous->receives.size(), 1u);
  EXPECT_EQ(rendezvous->receives[0].portName, port);
  EXPECT_EQ(rendezvous->receives[0].sender, kApp);
  // The endpoint wait is bounded at 30 s and the event is given 15 s.
  EXPECT_EQ(rendezvous->receives[0].bound, seconds(30));
  ASSERT_EQ(rendezvous->sends.size(), 1u);
  EXPECT_EQ(rendezvous->sends[0].process, kApp);
  EXPECT_EQ(rendezvous->sends[0].portName, port);
  // The option bits are compared as a whole; the test fixes the exact value.
  EXPECT_EQ(rendezvous->sends[0].options, 0x23u);
  EXPECT_EQ(rendezvous->sends[0].timeout, seconds(15));
  ASSERT_EQ(rendezvous->connections.size(), 1u);
  EXPECT_EQ(rendezvous->connections[0]->peer, kApp);
  EXPECT_TRUE(rendezvous->connections[0]->resumed);
  EXPECT_TRUE(rendezvous->connections[0]->lossHandler);
  EXPECT_FALSE(rendezvous->connections[0]->exported.expired()) << "its calls are kept while it is current";
  EXPECT_EQ(state(), "connected");
  EXPECT_TRUE(rendezvous->ports[0]->invalidated) << "the port's work is done";
}

TEST_F(ComputerUseProviderTest, TheComputerUseBundleIsPreferredOverTheDevBundle) {
  const struct {
    const char* name;
    std::map<std::string, pid_t> running;
    pid_t expected;
  } cases[] = {
      {"both", {{"com.korvo.computeruse", kApp}, {"com.korvo.computeruse.dev", kDevApp}}, kApp},
      {"only dev", {{"com.korvo.computeruse.dev", kDevApp}}, kDevApp},
      {"only the app", {{"com.korvo.computeruse", kApp}}, kApp},
  };
  for (const auto& c : cases) {
    const auto scripted = script(c.running);
    const auto fresh = Provider::initWithSink(sink, scripted, manual.loop);
    fresh->startProvider();
    // run(1) runs only the event block, which is enough to see which pid it was sent to.
    scripted->run(1);
    ASSERT_EQ(scripted->sends.size(), 1u) << c.name;
    EXPECT_EQ(scripted->sends[0].process, c.expected) << c.name;
    // Stopped so this provider's retries do not run during the later cases.
    fresh->stopProvider();
  }
}

TEST_F(ComputerUseProviderTest, WhileTheAppIsMissingItLooksAgainEverySecond) {
  rendezvous->running.clear();
  provider->startProvider();
  // Each tick looks up both bundle identifiers, so the count rises by 2 per tick.
  EXPECT_EQ(rendezvous->lookups, 2) << "both bundle identifiers, once";
  EXPECT_EQ(state(), "connecting");
  advance(0.999);
  EXPECT_EQ(rendezvous->lookups, 2);
  // 0.999 + 0.001 makes a full second: one tick, 2 + 2 = 4; two more seconds give two ticks, 4 + 4
  // = 8.
  advance(0.001);
  EXPECT_EQ(rendezvous->lookups, 4);
  advance(2);
  EXPECT_EQ(rendezvous->lookups, 8);
  EXPECT_TRUE(rendezvous->ports.empty()) << "nothing is sent to nobody";

  // Only the dev bundle appears now; the next tick finds it and starts an attempt.
  rendezvous->running[std::string(pipdeck::kComputerUseBundleIdentifiers[1])] = kDevApp;
  advance(1);
  EXPECT_EQ(rendezvous->ports.size(), 1u);
  // Connecting: the ticks look for nothing.
  const int lookups = rendezvous->lookups;
  advance(5);
  EXPECT_EQ(rendezvous->lookups, lookups);
  EXPECT_EQ(rendezvous->ports.size(), 1u);
}

TEST_F(ComputerUseProviderTest, AnAttemptThatCannotStartIsRetriedAtTheNextTick) {
  const struct {
    const char* name;
    std::function<void(ScriptedRendezvous&)> breakIt;
  } cases[] = {
      {"no port", [](ScriptedRendezvous& r) { r.portsFail = true; }},
      {"port name 0", [](ScriptedRendezvous& r) { r.nextPortName = 0; }},
      {"no send right", [](ScriptedRendezvous& r) { r.sendRightsFail = true; }},
      {"no rendezvous queue", [](ScriptedRendezvous& r) { r.queueFull = true; }},
  };
  for (const auto& c : cases) {
    const auto scripted = script();
    // Each case breaks one step the attempt needs before it can queue its blocks.
    c.breakIt(*scripted);
    const auto fresh = Provider::initWithSink(sink, scripted, manual.loop);
    fresh->startProvider();
    EXPECT_EQ(fresh->status().state, "connecting") << c.name;
    // Whatever port was made before the failure must already be invalidated.
    for (const auto& port : scripted->ports) EXPECT_TRUE(port->invalidated) << c.name;
    // Mended: the next tick starts a whole new attempt.
    scripted->portsFail = scripted->sendRightsFail = scripted->queueFull = false;
    // A nonzero name, because name 0 is one of the failing cases.
    scripted->nextPortName = 100;
    // Clears the failed attempt's leftovers, so the counts below show only the new attempt: one
    // port and its two blocks.
    scripted->ports.clear();
    scripted->queued.clear();
    advance(1);
    EXPECT_EQ(scripted->ports.size(), 1u) << c.name;
    EXPECT_EQ(scripted->queued.size(), 2u) << c.name;
    fresh->stopProvider();
  }
}

TEST_F(ComputerUseProviderTest, AFailedSendEndsTheAttemptAndTheNextUsesANewPort) {
  rendezvous->appReplies = false;
  provider->startProvider();
  // run(1) is the event block; with appReplies false, the send fails.
  rendezvous->run(1);  // the event, refused or unanswered
  pump();
  EXPECT_TRUE(rendezvous->ports[0]->invalidated) << "the wait for the endpoint is woken";
  EXPECT_EQ(state(), "connecting");
  advance(1);
  ASSERT_EQ(rendezvous->ports.size(), 2u);
  EXPECT_NE(rendezvous->ports[1]->name(), rendezvous->ports[0]->name());
  // The first attempt's wait ends late, even with an endpoint: too late.
  rendezvous->run(0);
  pump();
  EXPECT_TRUE(rendezvous->connections.empty());
  EXPECT_FALSE(rendezvous->ports[1]->invalidated) << "the second attempt goes on";
}

TEST_F(ComputerUseProviderTest, AMissingEndpointEndsTheAttempt) {
  rendezvous->endpointArrives = false;
  provider->startProvider();
  completeRendezvous();
  EXPECT_TRUE(rendezvous->connections.empty());
  EXPECT_TRUE(rendezvous->ports[0]->invalidated);
  rendezvous->endpointArrives = true;
  advance(1);
  completeRendezvous();
  EXPECT_EQ(state(), "connected");
}

TEST_F(ComputerUseProviderTest, AConnectionThatCannotBeMadeEndsTheAttemptAndTheNextTickTriesAgain) {
  rendezvous->connectionsFail = true;
  provider->startProvider();
  completeRendezvous();
  EXPECT_TRUE(rendezvous->connections.empty());
  EXPECT_TRUE(rendezvous->ports[0]->invalidated);
  EXPECT_EQ(state(), "connecting");
  rendezvous->connectionsFail = false;
  advance(1);
  completeRendezvous();
  EXPECT_EQ(state(), "connected");
  // Two ports: every attempt gets its own.
  EXPECT_EQ(rendezvous->ports.size(), 2u);
}

TEST_F(ComputerUseProviderTest, AnOldAttemptsFailureDoesNotEndTheCurrentOne) {
  rendezvous->appReplies = false;
  provider->startProvider();
  rendezvous->run(1);  // the first send fails
  pump();
  rendezvous->appReplies = true;
  advance(1);  // the second attempt
  // Three blocks: the first attempt's woken wait plus the second attempt's two.
  ASSERT_EQ(rendezvous->queued.size(), 3u);
  rendezvous->endpointArrives = false;
  rendezvous->run(0);  // the first attempt's wait, woken, fails
  pump();
  EXPECT_FALSE(rendezvous->ports[1]->invalidated);
  // Three ticks with no new port: an attempt that is still connecting blocks new ones.
  advance(3);
  EXPECT_EQ(rendezvous->ports.size(), 2u) << "still connecting: no third attempt";
  rendezvous->endpointArrives = true;
  // The first two queued blocks are now the second attempt's, so this finishes it.
  completeRendezvous();
  EXPECT_EQ(state(), "connected");
}

TEST_F(ComputerUseProviderTest, AnEventWhoseAttemptEndedBeforeItWentIsNotSent) {
  provider->startProvider();
  provider->stopProvider();
  provider->startProvider();
  // Index 1 is the first attempt's event, since its wait sits at 0 and the second attempt's blocks
  // come after.
  rendezvous->run(1);  // the first attempt's event, late
  pump();
  EXPECT_TRUE(rendezvous->sends.empty()) << "its port went with its attempt, and took its name";
  EXPECT_FALSE(rendezvous->ports[1]->invalidated) << "the second attempt goes on";
  EXPECT_EQ(state(), "connecting");
}

TEST_F(ComputerUseProviderTest, AnEndpointAfterAStopChangesNothing) {
  provider->startProvider();
  // With the event answered, the wait at the front is left to bring the endpoint.
  rendezvous->run(1);  // the app answers the event
  pump();
  provider->stopProvider();
  EXPECT_TRUE(rendezvous->ports[0]->invalidated) << "the stop wakes the wait";
  rendezvous->run(0);  // ... which still brings an endpoint
  pump();
  EXPECT_TRUE(rendezvous->connections.empty());
  EXPECT_EQ(state(), "idle");
  // After a stop the ticks start no attempt, so one port remains.
  advance(3);
  EXPECT_EQ(rendezvous->ports.size(), 1u);
}

TEST_F(ComputerUseProviderTest, AStaleEndpointFromBeforeARestartIsIgnored) {
  provider->startProvider();
  rendezvous->run(1);
  pump();
  // Holds the first attempt's wait aside so it can run after the restart, when a new attempt is
  // current.
  auto staleWait = std::move(rendezvous->queued.front());
  rendezvous->queued.pop_front();
  provider->stopProvider();
  provider->startProvider();
  staleWait();
  pump();
  EXPECT_TRUE(rendezvous->connections.empty());
  EXPECT_EQ(state(), "connecting");
  completeRendezvous();
  EXPECT_EQ(rendezvous->connections.size(), 1u);
}

TEST_F(ComputerUseProviderTest, AConnectionAsksToConnectThenGivesTheLargestDisplaySize) {
  auto& connection = connect();
  ASSERT_EQ(connection.connectReplies.size(), 1u);
  // 360 is RecordingSink::maxDisplaySize.
  EXPECT_EQ(connection.maxDisplaySizes, std::vector<double>{360});

  provider->stopProvider();
  const auto scripted = script();
  const auto refused = Provider::initWithSink(sink, scripted, manual.loop);
  refused->startProvider();
  scripted->run();
  scripted->run();
  pump();
  // Answers the connect call with false; no display size follows.
  scripted->connections[0]->connectReplies[0](false);
  EXPECT_TRUE(scripted->connections[0]->maxDisplaySizes.empty());
  EXPECT_EQ(refused->status().state, "connected") << "a refused connect leaves the connection";
}

TEST_F(ComputerUseProviderTest, ConnectedTheRetriesStop) {
  connect();
  const int lookups = rendezvous->lookups;
  advance(5);
  // Once connected, ticks make no lookups and no ports.
  EXPECT_EQ(rendezvous->lookups, lookups);
  EXPECT_EQ(rendezvous->ports.size(), 1u);
}

TEST_F(ComputerUseProviderTest, ALostConnectionRemovesTheCardsAndTheRetriesStartAgain) {
  auto& connection = connect();
  // The loss is reported off the main queue; the state only changes once the loop is pumped.
  connection.lossHandler();
  EXPECT_EQ(state(), "connected") << "the loss is handled on the main queue";
  pump();
  EXPECT_EQ(state(), "connecting");
  EXPECT_EQ(connection.invalidations, 1);
  // The loss removes the provider's cards through the sink, once.
  EXPECT_EQ(sink->calls(), std::vector<std::string>{"removeAll computer-use"});
  advance(1);
  EXPECT_EQ(rendezvous->ports.size(), 2u);
  completeRendezvous();
  EXPECT_EQ(rendezvous->connections.size(), 2u);
  EXPECT_EQ(state(), "connected");
}

TEST_F(ComputerUseProviderTest, ALateLossOfAReplacedConnectionIsIgnored) {
  auto& first = connect();
  first.lossHandler();
  pump();
  advance(1);
  completeRendezvous();
  ASSERT_EQ(rendezvous->connections.size(), 2u);
  // The first connection reports a loss again after being replaced; the current connection must
  // not be invalidated and no second removeAll is sent.
  first.lossHandler();
  pump();
  EXPECT_EQ(state(), "connected");
  EXPECT_EQ(rendezvous->connections[1]->invalidations, 0);
  EXPECT_EQ(sink->calls().size(), 1u);
}

TEST_F(ComputerUseProviderTest, AStopWhileConnectedIsIdleForGood) {
  auto& connection = connect();
  provider->stopProvider();
  EXPECT_EQ(state(), "idle");
  EXPECT_EQ(connection.invalidations, 1);
  EXPECT_TRUE(connection.exported.expired()) << "later calls are answered false at once";
  EXPECT_EQ(sink->calls(), std::vector<std::string>{"removeAll computer-use"});
  // The invalidation it caused reports back: no longer current.
  connection.lossHandler();
  pump();
  advance(5);
  EXPECT_EQ(state(), "idle");
  EXPECT_EQ(rendezvous->ports.size(), 1u);
  EXPECT_EQ(sink->calls().size(), 1u);
}

TEST_F(ComputerUseProviderTest, AProviderThatGoesLetsGoOfItsConnectionAndPort) {
  auto& connection = connect();
  // Destroying the provider invalidates its connection; the loss that follows is handled with no
  // provider left.
  provider.reset();
  EXPECT_EQ(connection.invalidations, 1);
  connection.lossHandler();
  pump();

  const auto scripted = script();
  auto connecting = Provider::initWithSink(sink, scripted, manual.loop);
  connecting->startProvider();
  // Destroying a provider that is still connecting invalidates its port at once, before its blocks
  // run.
  connecting.reset();
  EXPECT_TRUE(scripted->ports[0]->invalidated);
  scripted->run();  // its blocks finish without a provider
  scripted->run();
  pump();
  advance(3);
  // Neither destroyed provider sent removeAll, even though the first one had a connection.
  EXPECT_TRUE(sink->calls().empty()) << "the sink is never told";
}

}  // namespace
}  // namespace korvo::computer_control::testing
