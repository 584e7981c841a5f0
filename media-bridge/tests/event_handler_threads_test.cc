// Engine threads sending through the event handler at once: none waits for
// another to finish sending; a registry change on the script thread gets in
// behind the sends under way however long new ones keep coming; and a channel
// replaced, removed or released meanwhile is never sent on after its release
// (nor after it was freed).
#include "media-bridge/node_tavro_event_handler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tavro::electron {
namespace {

using namespace std::chrono_literals;

// Each Send waits there until `expected` sends are inside at once, or until
// one shared deadline: sends made one after another then fail in seconds.
struct Meeting {
  std::mutex mutex;
  std::condition_variable arrived;
  const std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + 3s;
  int inside = 0;
  int most = 0;
};

class MeetingChannel final : public EventChannel {
 public:
  MeetingChannel(Meeting& meeting, int expected) : meeting_(meeting), expected_(expected) {}
  bool Send(std::unique_ptr<EventPayload>& payload) override {
    std::unique_lock lock(meeting_.mutex);
    ++meeting_.inside;
    meeting_.most = std::max(meeting_.most, meeting_.inside);
    meeting_.arrived.notify_all();
    meeting_.arrived.wait_until(lock, meeting_.deadline, [&] { return meeting_.most >= expected_; });
    --meeting_.inside;
    payload.reset();
    return true;
  }
  void Release() override {}

 private:
  Meeting& meeting_;
  const int expected_;
};

TEST(EventHandlerThreads, EngineThreadsSendAtTheSameTime) {
  constexpr int kThreads = 4;
  Meeting meeting;
  NodeTavroEventHandler handler;
  handler.AddEvent(NodeTavroEventHandler::kCallbackKey,
                   [&] { return std::make_unique<MeetingChannel>(meeting, kThreads); });
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back([&, i] { handler.onError(i, nullptr); });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(meeting.most, kThreads) << "engine threads were inside Send only " << meeting.most
                                    << " at a time";
}

// A storm whose shared holds always overlap: each send stays in Send until a
// later one has come in, so that some engine thread always holds the registry
// while others keep arriving. A send leaves without that only when no other
// can come in for a while (the lock holds them back for a waiting change). A
// change that waits for the storm to end would wait for ever: the storm ends
// after kLength sends have come in while a change waited.
struct Relay {
  static constexpr long kLength = 50'000;

  std::mutex mutex;
  std::condition_variable entered;
  long entries = 0;
  bool changeWaiting = false;
  long overtaking = 0;
  std::atomic<bool> ended = false;

  void Enter() {
    std::unique_lock lock(mutex);
    const long mine = ++entries;
    if (changeWaiting && ++overtaking >= kLength) ended = true;
    entered.notify_all();
    entered.wait_for(lock, 20ms, [&] { return ended || entries > mine; });
  }

  // Lets the storm run until `count` more sends came in.
  void AwaitEntries(long count) {
    std::unique_lock lock(mutex);
    const long target = entries + count;
    entered.wait(lock, [&] { return ended || entries >= target; });
  }

  // Runs `change`; the sends that came in while it waited to get in.
  long Overtaking(const std::function<void()>& change) {
    {
      std::lock_guard lock(mutex);
      changeWaiting = true;
      overtaking = 0;
    }
    change();
    std::lock_guard lock(mutex);
    changeWaiting = false;
    return overtaking;
  }

  // Ends the storm: its threads stop sending.
  void End() {
    std::lock_guard lock(mutex);
    ended = true;
    entered.notify_all();
  }
};

class RelayChannel final : public EventChannel {
 public:
  explicit RelayChannel(Relay& relay) : relay_(relay) {}
  bool Send(std::unique_ptr<EventPayload>& payload) override {
    relay_.Enter();
    payload.reset();
    return true;
  }
  void Release() override {}

 private:
  Relay& relay_;
};

TEST(EventHandlerThreads, ARegistryChangeGetsInWhileTheStormGoesOn) {
  Relay relay;
  NodeTavroEventHandler handler;
  const auto relaying = [&] { return std::make_unique<RelayChannel>(relay); };
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      while (!relay.ended) handler.onError(1, "storm");
    });
  }
  const auto key = NodeTavroEventHandler::kCallbackKey;
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"a replacing OnEvent", [&] { handler.AddEvent(key, relaying); }},
      {"another name's OnEvent", [&] { handler.AddEvent("onStats", relaying); }},
      {"UnEvent of another name", [&] { handler.RemoveEvent("onStats"); }},
      {"UnEvent", [&] { handler.RemoveEvent(key); }},
      {"the bridge's release", [&] { handler.ReleaseAll(); }},
  };
  for (const auto& c : cases) {
    handler.AddEvent(key, relaying);
    relay.AwaitEntries(200);
    const long overtaking = relay.Overtaking(c.change);
    EXPECT_FALSE(relay.ended) << c.what << " got in only once the storm ended, after "
                              << overtaking << " sends came in while it waited";
    if (relay.ended) break;
  }
  relay.End();
  for (std::thread& thread : threads) thread.join();
}

// Counts sends after its release; freed once the handler lets go of it, so
// that a send on it after that is a use after free.
class StrictChannel final : public EventChannel {
 public:
  StrictChannel(std::atomic<long>& sent, std::atomic<long>& late) : sent_(sent), late_(late) {}
  bool Send(std::unique_ptr<EventPayload>& payload) override {
    ++(released_ ? late_ : sent_);
    payload.reset();
    return true;
  }
  void Release() override { released_ = true; }

 private:
  std::atomic<bool> released_ = false;
  std::atomic<long>& sent_;
  std::atomic<long>& late_;
};

TEST(EventHandlerThreads, ChannelsReplacedRemovedAndReleasedWhileThreadsSendAreNeverSentOnAfter) {
  std::atomic<long> sent = 0;
  std::atomic<long> late = 0;
  NodeTavroEventHandler handler;
  const auto strict = [&] { return std::make_unique<StrictChannel>(sent, late); };
  handler.AddEvent(NodeTavroEventHandler::kCallbackKey, strict);

  std::atomic<bool> stop = false;
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&] {
      while (!stop) handler.onError(1, "storm");
    });
  }
  // The changes begin once the storm has: they get in quickly enough to be
  // over before the threads have started.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (sent == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  for (int round = 0; round < 1000; ++round) {
    handler.AddEvent(NodeTavroEventHandler::kCallbackKey, strict);
    if (round % 3 == 1) handler.RemoveEvent(NodeTavroEventHandler::kCallbackKey);
    if (round % 5 == 2) handler.ReleaseAll();
  }
  stop = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_GT(sent, 0);
  EXPECT_EQ(late, 0);
}

}  // namespace
}  // namespace tavro::electron
