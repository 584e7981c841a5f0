// The computer-use provider with the stand-in app as a real process: the
// rendezvous crosses processes (Apple event, Mach port, XPC pipe), the app's
// calls come over a real connection, and the app's death is the kernel's.
// The host runs on this process's main loop, on the real clock.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_attachment.h"
#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_host.h"
#include "common/testing/open_descriptors.h"
#include "platform/runloop/run_loop.h"
#include "platform/xpc/testing/xpc_testing.h"
#include "tools/computer-use-app/tests/provider_and_app.h"

namespace korvo::computer_use_app::testing {
namespace {

using namespace std::chrono_literals;
using pipdeck::KorvoRemoteHostedPIPHost;
using platform::RunLoop;

// Looks up the key host->attachments files a provider's presentation under, so the tests find a
// card the way the host names it.
std::string keyOf(const std::string& provider, const std::string& presentation) {
  return *KorvoRemoteHostedPIPHost::presentationKeyForProviderID(provider, presentation);
}

// The host's connections send only a dozen replies ahead of the app's
// reading, so that an app busy for a moment has a full socket.
struct SmallHostSockets {
  // Set in the constructor and undone in the destructor, so only the test holding the guard runs
  // with 8 KiB buffers.
  SmallHostSockets() { platform::testing::setXpcConnectionBufferSizes(8 * 1024, 0); }
  ~SmallHostSockets() { platform::testing::setXpcConnectionBufferSizes(0, 0); }
};

// connectedApp has already waited for "max-display-size 360"; this checks the steps before it, and
// that the app connected exactly once.
TEST_F(ComputerUseAppTest, TheAppConnectsAndReceivesTheLargestDisplaySize) {
  auto& app = connectedApp();
  EXPECT_EQ(state(), "connected");
  EXPECT_TRUE(app.sawStarting("event "));
  EXPECT_TRUE(app.saw("rendezvous replied"));
  EXPECT_EQ(app.count("connected"), 1);
}

TEST_F(ComputerUseAppTest, APublishShowsACardWhoseSessionIsTheAppsThreadID) {
  auto& app = connectedApp();
  // The card takes its session from thread-9 and its turn from turn-1, the second and third
  // arguments.
  app.send("publish p1 thread-9 turn-1 7 1280 800");
  ASSERT_TRUE(runUntil([&] { return app.saw("reply publish true"); }));
  const auto card = host->attachments.find(keyOf("computer-use", "p1"));
  ASSERT_NE(card, host->attachments.end());
  EXPECT_EQ(card->second->sessionID, "thread-9");
  EXPECT_EQ(card->second->turnID, "turn-1");
  // Only a remote-hosted attachment carries sourceProcessIdentifier, which is read after the next
  // commands.
  const auto* remote = dynamic_cast<pipdeck::KorvoRemoteHostedPIPAttachment*>(card->second.get());
  ASSERT_NE(remote, nullptr);

  // Three commands go out without waiting; the next wait holds until all three replies are in.
  app.send("source-pid p1 " + std::to_string(app.pid()));
  // An inf width makes the host refuse p2, answering false and filing no card.
  app.send("publish p2 thread-9 - 7 inf 800");
  app.send("cursor 10 20 1");
  ASSERT_TRUE(runUntil([&] { return app.saw("reply source-pid true") && app.saw("reply publish false") &&
                                    app.saw("reply cursor true"); }));
  EXPECT_EQ(remote->sourceProcessIdentifier, app.pid());
  EXPECT_FALSE(host->attachments.contains(keyOf("computer-use", "p2"))) << "an infinite width";
}

TEST_F(ComputerUseAppTest, ABurstOfPublishesIsAnsweredOnTheConnectionItCameOn) {
  const SmallHostSockets small;
  auto& app = connectedApp();
  constexpr int kPublishes = 500;
  std::string burst = "publish p1 thread-9 turn-1 7 1280 800";
  // Lines are joined by newlines and sent in one write; send adds the last newline, so the app
  // reads 500 publishes at once.
  for (int i = 1; i < kPublishes; ++i) burst += "\npublish p1 thread-9 turn-1 7 1280 800";
  app.send(burst);
  const auto answered = [&] {
    return app.count("reply publish true") + app.count("reply publish false") + app.count("error publish");
  };
  // A false reply, an error or a disconnect also ends the wait, so a failure shows in the checks
  // below rather than as a timeout.
  ASSERT_TRUE(runUntil([&] { return answered() == kPublishes || app.saw("disconnected"); }));
  EXPECT_EQ(app.count("reply publish true"), kPublishes);
  EXPECT_FALSE(app.saw("disconnected"));
  EXPECT_EQ(app.count("connected"), 1);
  EXPECT_EQ(state(), "connected");
  EXPECT_TRUE(host->attachments.contains(keyOf("computer-use", "p1")));
}

TEST_F(ComputerUseAppTest, AnAppWhoseReplyThreadStallsKeepsItsConnectionAndItsCard) {
  const SmallHostSockets small;
  auto& app = connectedApp();
  app.send("publish p1 thread-9 turn-1 7 1280 800");
  ASSERT_TRUE(runUntil([&] { return app.saw("reply publish true"); }));
  // The app's reply thread stalls while the timer below keeps sending, so the host's 8 KiB buffers
  // fill.
  app.send("stall 3");
  // Sixty prepare/complete pairs a second while the app's replies wait.
  int pairs = 0;
  const auto until = std::chrono::steady_clock::now() + 3500ms;
  // Repeats every 16 ms and fires only while runUntil spins the loop, giving about 3500 / 16, some
  // 218 pairs in all.
  const auto sender = RunLoop::main().addTimer(16ms, true, platform::RunLoopMode::kDefault, [&] {
    // Past the deadline the timer still fires but sends nothing, so pairs stops growing and
    // settled can match it.
    if (std::chrono::steady_clock::now() >= until) return;
    ++pairs;
    app.send("prepare p1 " + std::to_string(pairs) + " resize 7 1280 800");
    app.send("complete p1 " + std::to_string(pairs));
  });
  const auto settled = [&] {
    return std::chrono::steady_clock::now() >= until && app.saw("reply stall true") &&
           app.count("reply complete true") + app.count("reply complete false") + app.count("error complete") == pairs;
  };
  const bool done = runUntil([&] { return settled() || app.saw("disconnected"); });
  // Cancelled before the ASSERT, since an early return would leave a timer whose callback refers
  // to this function's locals.
  RunLoop::main().cancelTimer(sender);
  ASSERT_TRUE(done);
  EXPECT_FALSE(app.saw("disconnected"));
  EXPECT_EQ(app.count("reply prepare true"), pairs);
  EXPECT_EQ(app.count("reply complete true"), pairs);
  EXPECT_EQ(state(), "connected");
  EXPECT_TRUE(host->attachments.contains(keyOf("computer-use", "p1")));
}

TEST_F(ComputerUseAppTest, ACallOverAMessagesLimitFailsAloneAndTheConnectionAndCardsStay) {
  auto& app = connectedApp();
  app.send("publish p1 thread-9 turn-1 7 1280 800");
  ASSERT_TRUE(runUntil([&] { return app.saw("reply publish true"); }));
  // 70 KiB, 71680 bytes, used as a presentation ID and as a kind, puts each of the two calls over
  // the message limit.
  const std::string over(70 * 1024, 'o');
  app.send("publish " + over + " thread-9 turn-1 7 1280 800");
  app.send("prepare p1 1 " + over + " 8 1280 800");
  // A small call sent last: its reply ends the wait, and the connection still answering it shows
  // the oversized calls failed alone.
  app.send("interaction p1");
  ASSERT_TRUE(runUntil([&] { return app.saw("reply interaction true") || app.saw("disconnected"); }));
  EXPECT_EQ(app.count("error publish"), 1);
  EXPECT_EQ(app.count("error prepare"), 1);
  EXPECT_FALSE(app.saw("disconnected"));
  EXPECT_EQ(app.count("connected"), 1);
  EXPECT_EQ(state(), "connected");
  EXPECT_TRUE(host->attachments.contains(keyOf("computer-use", "p1")));
}

TEST_F(ComputerUseAppTest, LargeCallsSentWhileTheHostsMainThreadIsBusyAreAllAnswered) {
  auto& app = connectedApp();
  app.send("publish p1 thread-9 turn-1 7 1280 800");
  ASSERT_TRUE(runUntil([&] { return app.saw("reply publish true"); }));
  // Some 18 MB of calls: the host takes a few MB of them while its main
  // thread is away, and the app's send queue holds the rest.
  constexpr int kCalls = 300;
  // 300 calls with a 60 KiB kind, 300 × 61440 bytes or about 18 MB, sent as one repeat line so
  // standard input carries the kind once.
  app.send("repeat " + std::to_string(kCalls) + " prepare p1 1 " + std::string(60 * 1024, 'k') + " 7 1280 800");
  // Blocks this thread, which runs the host's main loop, for two seconds while the app sends.
  std::this_thread::sleep_for(2s);
  const auto answered = [&] {
    return app.count("reply prepare true") + app.count("reply prepare false") + app.count("error prepare");
  };
  ASSERT_TRUE(runUntil([&] { return answered() == kCalls || app.saw("disconnected"); }));
  EXPECT_EQ(app.count("reply prepare true"), kCalls);
  EXPECT_FALSE(app.saw("disconnected"));
  EXPECT_EQ(state(), "connected");
}

TEST_F(ComputerUseAppTest, KillingTheAppRemovesOnlyItsCardsAndARestartedAppIsReconnected) {
  auto& first = connectedApp();
  first.send("publish p1 thread-9 turn-1 7 1280 800");
  ASSERT_TRUE(runUntil([&] { return first.saw("reply publish true"); }));
  // A 4 by 3 RGBA bitmap, 48 bytes, filed as a browser-use card on the same session, which the
  // kill must leave alone.
  auto bitmap = std::make_shared<platform::RgbaImage>();
  bitmap->width = 4;
  bitmap->height = 3;
  bitmap->pixels.assign(4 * 3 * 4, 0x80);
  ASSERT_TRUE(host->upsertBitmapPresentation("tab-1", "thread-9", "", platform::Image::withBitmap(bitmap), 0));

  // SIGKILL ends the app without any word to the host, and kill() reaps it.
  first.kill();
  ASSERT_TRUE(runUntil([&] { return !host->attachments.contains(keyOf("computer-use", "p1")); }));
  EXPECT_TRUE(host->attachments.contains(keyOf("browser-use", "tab-1")));
  EXPECT_EQ(state(), "connecting");

  // No startProvider here: the provider, still started, finds the new app by itself.
  auto& second = launch();
  ASSERT_TRUE(runUntil([&] { return second.saw("max-display-size 360"); }));
  EXPECT_EQ(state(), "connected");
}

TEST_F(ComputerUseAppTest, TheRendezvousMessageOfAnotherProcessOrUserIsRefused) {
  std::vector<std::vector<std::string>> cases = {{"--delegate-rendezvous"}};
  // The case with another user is added only when the test runs as root.
  if (::getuid() == 0) cases.push_back({"--delegate-rendezvous", "--delegate-user", "65534"});
  for (const auto& arguments : cases) {
    auto& app = launch(arguments);
    provider->startProvider();
    // Refused, and tried again with a new event.
    EXPECT_TRUE(runUntil([&] { return app.count("delegate rendezvous failed") >= 2; })) << arguments.back();
    EXPECT_NE(state(), "connected");
    EXPECT_FALSE(app.saw("connected"));
    EXPECT_FALSE(app.saw("delegate connected"));
    // Stopped and killed each round, so the next case's attempts meet only its own app.
    provider->stopProvider();
    app.kill();
  }
}

TEST_F(ComputerUseAppTest, CallsFromAnotherProcessThanTheAddressedAppAreRefused) {
  auto& app = launch({"--delegate-listener"});
  provider->startProvider();
  // The delegate serves the endpoint: the host calls it, but takes neither its
  // answer nor its publish, and connects again a second later.
  ASSERT_TRUE(runUntil([&] { return app.count("delegate connected") >= 2 && app.saw("delegate publish error"); }));
  // max-display-size is what the host sends a connected app, so its absence shows the delegate
  // never counted as connected.
  EXPECT_FALSE(app.sawStarting("delegate max-display-size"));
  EXPECT_FALSE(app.saw("delegate publish true"));
  EXPECT_TRUE(host->attachments.empty());
}

TEST_F(ComputerUseAppTest, ARefusedEventOrAMalformedMessageIsTriedAgainEverySecond) {
  const struct {
    const char* flag;
    const char* line;
  } cases[] = {{"--refuse-event", "event "}, {"--malformed-rendezvous", "rendezvous failed"}};
  for (const auto& c : cases) {
    auto& app = launch({c.flag});
    provider->startProvider();
    const auto started = std::chrono::steady_clock::now();
    // Three attempts at one a second, at about 0, 1 and 2 s, so at least 1900 ms must pass,
    // leaving 100 ms of slack for timers.
    ASSERT_TRUE(runUntil([&] { return app.countStarting(c.line) >= 3; })) << c.flag;
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1900ms) << "one attempt a second";
    EXPECT_EQ(state(), "connecting") << c.flag;
    provider->stopProvider();
    app.kill();
  }
}

TEST_F(ComputerUseAppTest, StartsAndStopsAgainstAnAppThatNeverAnswersLeaveNoThreadOrDescriptorBehind) {
  using korvo::testing::openDescriptorCount;
  using korvo::testing::threadCount;
  auto& app = launch({"--ignore-event"});
  // The baseline is taken with the app running but before any provider attempt.
  const int threads = threadCount();
  const int descriptors = openDescriptorCount();
  int peakThreads = threads;
  int peakDescriptors = descriptors;
  // The count of event lines grows by one per cycle, so waiting for it to equal cycle proves each
  // start sent its own event.
  for (int cycle = 1; cycle <= 200; ++cycle) {
    provider->startProvider();
    // Stopped while its event waits for an answer that never comes.
    ASSERT_TRUE(runUntil([&] { return app.countStarting("event ") == cycle; })) << cycle;
    provider->stopProvider();
    // The peaks only feed the failure message; the check is that the counts return to the
    // baseline.
    peakThreads = std::max(peakThreads, threadCount());
    peakDescriptors = std::max(peakDescriptors, openDescriptorCount());
  }
  // Left alone, an unanswered send would hold its thread and socket for 15 s.
  const bool settled =
      runUntil([&] { return threadCount() <= threads && openDescriptorCount() <= descriptors; }, 1s);
  EXPECT_TRUE(settled) << "threads " << threads << ", at most " << peakThreads << ", now " << threadCount()
                       << "; descriptors " << descriptors << ", at most " << peakDescriptors << ", now "
                       << openDescriptorCount();
}

}  // namespace
}  // namespace korvo::computer_use_app::testing
