// Engine threads sending through the event handler at once: none waits for
// another to finish sending, and a channel replaced, removed or released
// meanwhile is never sent on after its release (nor after it was freed).
#include "media-bridge/node_tavro_event_handler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tavro::electron {
namespace {

using namespace std::chrono_literals;

// Each Send waits there until `expected` sends are inside at once.
struct Meeting {
  std::mutex mutex;
  std::condition_variable arrived;
  int inside = 0;
  int met = 0;
};

class MeetingChannel final : public EventChannel {
 public:
  MeetingChannel(Meeting& meeting, int expected) : meeting_(meeting), expected_(expected) {}
  bool Send(std::unique_ptr<EventPayload>& payload) override {
    std::unique_lock lock(meeting_.mutex);
    ++meeting_.inside;
    meeting_.arrived.notify_all();
    // The bound only ends a run where the others can never come in.
    if (meeting_.arrived.wait_for(lock, 10s, [&] { return meeting_.inside >= expected_; })) {
      ++meeting_.met;
    }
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
  EXPECT_EQ(meeting.met, kThreads);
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
