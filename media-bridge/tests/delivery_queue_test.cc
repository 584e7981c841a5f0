// What waits for the script thread: payloads come out in the order pushed,
// one for each call asked for; a script that falls behind gets the newest
// frames, every event up to the events' bound, and a count of what went; a
// closed queue still hands out what waits, an abandoned one frees it; and
// engine threads pushing while the script thread takes lose no event.
#include "media-bridge/delivery_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tavro::electron {
namespace {

std::unique_ptr<EventPayload> payload(bool isFrame, const std::string& id, std::size_t size = 0) {
  return std::make_unique<EventPayload>(
      EventPayload{isFrame ? "onCapturedVideoFrame" : "onError", id, std::vector<std::uint8_t>(size, 7),
                   isFrame, isFrame});
}

std::unique_ptr<EventPayload> frame(const std::string& id, std::size_t size) { return payload(true, id, size); }
std::unique_ptr<EventPayload> event(const std::string& id) { return payload(false, id); }

std::size_t costOf(const std::unique_ptr<EventPayload>& made) { return DeliveryQueue::CostOf(*made); }

// A queue whose calls are counted, with its own counts.
struct CountedQueue {
  explicit CountedQueue(DeliveryQueue::Limits limits = DeliveryQueue::kLimits)
      : queue(
            [this] {
              if (!canAsk) return false;
              ++asked;
              return true;
            },
            counts, limits) {}

  bool Push(std::unique_ptr<EventPayload> made) { return queue.Push(made); }

  // What one call per call asked for takes, in order; "-" for a call that
  // found nothing.
  std::vector<std::string> TakeAll() {
    std::vector<std::string> taken;
    for (; answered < asked; ++answered) {
      const auto oldest = queue.Take();
      taken.push_back(oldest ? oldest->json : "-");
    }
    return taken;
  }

  std::atomic<bool> canAsk = true;
  std::atomic<std::size_t> asked = 0;
  std::size_t answered = 0;
  DeliveryCounts counts;
  DeliveryQueue queue;
};

using Taken = std::vector<std::string>;

TEST(DeliveryQueue, PayloadsComeOutInTheOrderPushedOneForEachCall) {
  CountedQueue waiting;
  EXPECT_TRUE(waiting.Push(event("e0")));
  EXPECT_TRUE(waiting.Push(frame("f0", 100)));
  EXPECT_TRUE(waiting.Push(event("e1")));
  EXPECT_TRUE(waiting.Push(frame("f1", 100)));
  EXPECT_EQ(waiting.asked, 4u);
  EXPECT_EQ(waiting.TakeAll(), (Taken{"e0", "f0", "e1", "f1"}));
  EXPECT_EQ(waiting.queue.Take(), nullptr);
  EXPECT_EQ(waiting.counts.framesDropped, 0u);
  EXPECT_EQ(waiting.counts.eventsRefused, 0u);
}

// Room for three frames: ten pushed with events between them while nothing
// is taken. Every event comes out, the frames that come out are the newest,
// and what went is counted, whatever the frames' size.
TEST(DeliveryQueue, AScriptThatFallsBehindGetsTheNewestFramesAndEveryEvent) {
  for (const std::size_t size : {std::size_t{960}, std::size_t{3'110'400}}) {
    const std::size_t room = 3 * costOf(frame("f0", size)) + 1;
    CountedQueue waiting({room, DeliveryQueue::kLimits.eventBytes});
    for (int i = 0; i < 10; ++i) {
      EXPECT_TRUE(waiting.Push(frame("f" + std::to_string(i), size)));
      EXPECT_TRUE(waiting.Push(event("e" + std::to_string(i))));
    }
    EXPECT_EQ(waiting.TakeAll(), (Taken{"e0", "e1", "e2", "e3", "e4", "e5", "e6", "f7", "e7", "f8",
                                        "e8", "f9", "e9"}))
        << size;
    EXPECT_EQ(waiting.counts.framesDropped, 7u) << size;
    EXPECT_EQ(waiting.counts.eventsRefused, 0u) << size;
  }
}

TEST(DeliveryQueue, TheNewestFrameIsTakenEvenWhenItAloneIsPastTheBound) {
  CountedQueue waiting({costOf(frame("f0", 100)), DeliveryQueue::kLimits.eventBytes});
  EXPECT_TRUE(waiting.Push(frame("small", 100)));
  EXPECT_TRUE(waiting.Push(frame("large", 100'000)));
  EXPECT_TRUE(waiting.Push(frame("larger", 200'000)));
  EXPECT_EQ(waiting.TakeAll(), (Taken{"larger"}));
  EXPECT_EQ(waiting.counts.framesDropped, 2u);
}

// A large frame that many small ones make room for leaves their calls unused:
// those find nothing, and there is never a payload waiting without a call.
TEST(DeliveryQueue, CallsOfFramesAnotherStoodForFindNothing) {
  const std::size_t small = costOf(frame("s", 100));
  CountedQueue waiting({4 * small, DeliveryQueue::kLimits.eventBytes});
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(waiting.Push(frame("s" + std::to_string(i), 100)));
  EXPECT_TRUE(waiting.Push(frame("large", 4 * small)));
  EXPECT_TRUE(waiting.Push(event("e")));
  EXPECT_EQ(waiting.asked, 4u);
  EXPECT_EQ(waiting.TakeAll(), (Taken{"large", "e", "-", "-"}));
  EXPECT_EQ(waiting.counts.framesDropped, 4u);
}

TEST(DeliveryQueue, EventsPastTheirBoundAreRefusedAndCountedWhileTheWaitingStay) {
  const std::size_t oneEvent = costOf(event("e0"));
  CountedQueue waiting({DeliveryQueue::kLimits.frameBytes, 3 * oneEvent});
  for (int i = 0; i < 5; ++i) waiting.Push(event("e" + std::to_string(i)));
  // Frames have their own room.
  EXPECT_TRUE(waiting.Push(frame("f", 1000)));
  EXPECT_EQ(waiting.counts.eventsRefused, 2u);
  EXPECT_EQ(waiting.TakeAll(), (Taken{"e0", "e1", "e2", "f"}));
  // Taking them made room again.
  EXPECT_TRUE(waiting.Push(event("e5")));
  EXPECT_EQ(waiting.TakeAll(), (Taken{"e5"}));
  EXPECT_EQ(waiting.counts.framesDropped, 0u);
}

TEST(DeliveryQueue, AClosedQueueRefusesPushesAndStillHandsOutWhatWaits) {
  CountedQueue waiting;
  waiting.Push(event("e0"));
  waiting.Push(frame("f0", 10));
  EXPECT_TRUE(waiting.queue.Close());
  auto refused = event("late");
  EXPECT_FALSE(waiting.queue.Push(refused));
  ASSERT_NE(refused, nullptr) << "a refused payload stays with the caller";
  EXPECT_EQ(waiting.TakeAll(), (Taken{"e0", "f0"}));
}

TEST(DeliveryQueue, AnAbandonedQueueFreesWhatWaitsAndNeverAsksAgain) {
  CountedQueue waiting;
  waiting.Push(event("e0"));
  waiting.Push(frame("f0", 100'000));
  waiting.queue.Abandon();
  auto refused = event("late");
  EXPECT_FALSE(waiting.queue.Push(refused));
  EXPECT_NE(refused, nullptr);
  EXPECT_EQ(waiting.asked, 2u);
  EXPECT_EQ(waiting.TakeAll(), (Taken{"-", "-"}));
  EXPECT_FALSE(waiting.queue.Close()) << "no call will come to deliver anything";
}

TEST(DeliveryQueue, WhenNoCallCanBeAskedForThePushIsRefusedAndTheQueueCloses) {
  CountedQueue waiting;
  waiting.Push(event("e0"));
  waiting.canAsk = false;
  auto refused = event("e1");
  EXPECT_FALSE(waiting.queue.Push(refused));
  EXPECT_NE(refused, nullptr);
  waiting.canAsk = true;
  EXPECT_FALSE(waiting.Push(event("e2")));
  EXPECT_EQ(waiting.asked, 1u);
  EXPECT_EQ(waiting.TakeAll(), (Taken{"e0"}));
}

// Four threads push events and two push frames while the script thread takes
// one payload for each call asked, with room for a few frames only.
TEST(DeliveryQueue, EngineThreadsPushingWhileTheScriptTakesLoseNoEvent) {
  constexpr int kEventThreads = 4;
  constexpr int kFrameThreads = 2;
  constexpr int kEach = 20'000;
  CountedQueue waiting({4 * costOf(frame("0 0", 2000)), DeliveryQueue::kLimits.eventBytes});
  std::atomic<int> pushing = kEventThreads + kFrameThreads;
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kEventThreads + kFrameThreads; ++thread) {
    threads.emplace_back([&, thread] {
      for (int i = 0; i < kEach; ++i) {
        const std::string id = std::to_string(thread) + " " + std::to_string(i);
        EXPECT_TRUE(waiting.Push(thread < kEventThreads ? event(id) : frame(id, 2000)));
      }
      --pushing;
    });
  }
  Taken taken;
  while (pushing > 0 || waiting.answered < waiting.asked) {
    for (std::string& id : waiting.TakeAll()) {
      if (id != "-") taken.push_back(std::move(id));
    }
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<int> next(kEventThreads + kFrameThreads, 0);
  std::uint64_t frames = 0;
  for (const std::string& id : taken) {
    const int thread = std::stoi(id);
    const int i = std::stoi(id.substr(id.find(' ')));
    if (thread < kEventThreads) {
      EXPECT_EQ(i, next[thread]) << "event thread " << thread;
    } else {
      EXPECT_GE(i, next[thread]) << "frame thread " << thread;
      ++frames;
    }
    next[thread] = i + 1;
  }
  for (int thread = 0; thread < kEventThreads; ++thread) EXPECT_EQ(next[thread], kEach);
  EXPECT_EQ(frames + waiting.counts.framesDropped, std::uint64_t{kFrameThreads * kEach});
  // The last frame pushed has nothing newer to stand for it.
  EXPECT_TRUE(next[kEventThreads] == kEach || next[kEventThreads + 1] == kEach);
  EXPECT_EQ(waiting.counts.eventsRefused, 0u);
}

}  // namespace
}  // namespace tavro::electron
