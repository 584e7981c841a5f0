// What waits for the script thread: frames come out in order, one for each
// call asked for, and a script that falls behind gets the newest ones and a
// count of the rest; events take room up to their bound and are refused (and
// counted) past it; a closed queue still hands out what waits, an abandoned
// one frees it; and threads at once lose neither frames nor room.
#include "media-bridge/delivery_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tavro::electron {
namespace {

std::unique_ptr<EventPayload> frame(const std::string& id, std::size_t size) {
  return std::make_unique<EventPayload>(
      EventPayload{"onCapturedVideoFrame", id, std::vector<std::uint8_t>(size, 7), true, true});
}

std::size_t costOf(const std::unique_ptr<EventPayload>& made) { return DeliveryQueue::CostOf(*made); }

constexpr std::size_t kEventCost = 200;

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

  bool Push(std::unique_ptr<EventPayload> made) { return queue.PushFrame(made); }

  // What one call per call asked for takes, in order; "-" for a call that
  // found nothing.
  std::vector<std::string> TakeAll() {
    std::vector<std::string> taken;
    for (; answered < asked; ++answered) {
      const auto oldest = queue.TakeFrame();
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

TEST(DeliveryQueue, FramesComeOutInOrderOneForEachCall) {
  CountedQueue waiting;
  for (const char* id : {"f0", "f1", "f2"}) EXPECT_TRUE(waiting.Push(frame(id, 100)));
  EXPECT_EQ(waiting.asked, 3u);
  EXPECT_EQ(waiting.TakeAll(), (Taken{"f0", "f1", "f2"}));
  EXPECT_EQ(waiting.queue.TakeFrame(), nullptr);
  EXPECT_EQ(waiting.counts.framesDropped, 0u);
}

// Room for three frames, ten pushed while nothing is taken: the newest come
// out, and what went is counted, whatever the frames' size.
TEST(DeliveryQueue, AScriptThatFallsBehindGetsTheNewestFrames) {
  for (const std::size_t size : {std::size_t{960}, std::size_t{3'110'400}}) {
    const std::size_t room = 3 * costOf(frame("f0", size)) + 1;
    CountedQueue waiting({room, DeliveryQueue::kLimits.eventBytes});
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(waiting.Push(frame("f" + std::to_string(i), size)));
    EXPECT_EQ(waiting.TakeAll(), (Taken{"f7", "f8", "f9"})) << size;
    EXPECT_EQ(waiting.counts.framesDropped, 7u) << size;
    // Taken, they leave room again.
    EXPECT_TRUE(waiting.Push(frame("f10", size)));
    EXPECT_EQ(waiting.TakeAll(), (Taken{"f10"})) << size;
    EXPECT_EQ(waiting.counts.framesDropped, 7u) << size;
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
// those find nothing, and no frame ever waits without a call.
TEST(DeliveryQueue, CallsOfFramesAnotherStoodForFindNothing) {
  const std::size_t small = costOf(frame("s", 100));
  CountedQueue waiting({4 * small, DeliveryQueue::kLimits.eventBytes});
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(waiting.Push(frame("s" + std::to_string(i), 100)));
  EXPECT_TRUE(waiting.Push(frame("large", 2 * small)));
  EXPECT_TRUE(waiting.Push(frame("after", 100)));
  EXPECT_EQ(waiting.asked, 4u);
  EXPECT_EQ(waiting.TakeAll(), (Taken{"large", "after", "-", "-"}));
  EXPECT_EQ(waiting.counts.framesDropped, 4u);
}

TEST(DeliveryQueue, EventsTakeRoomUpToTheirBoundThenAreRefusedAndCounted) {
  CountedQueue waiting({DeliveryQueue::kLimits.frameBytes, 3 * kEventCost});
  int taken = 0;
  for (int i = 0; i < 5; ++i) taken += waiting.queue.TakeEventRoom(kEventCost);
  EXPECT_EQ(taken, 3);
  EXPECT_EQ(waiting.counts.eventsRefused, 2u);
  // Frames have their own room.
  EXPECT_TRUE(waiting.Push(frame("f", 1000)));
  // An event delivered gives its room back.
  waiting.queue.EventLeft(kEventCost);
  EXPECT_TRUE(waiting.queue.TakeEventRoom(kEventCost));
  EXPECT_FALSE(waiting.queue.TakeEventRoom(1));
  EXPECT_EQ(waiting.counts.eventsRefused, 3u);
  EXPECT_EQ(waiting.counts.framesDropped, 0u);
}

TEST(DeliveryQueue, AClosedQueueRefusesFramesAndStillHandsOutThoseWaiting) {
  CountedQueue waiting;
  waiting.Push(frame("f0", 10));
  waiting.Push(frame("f1", 10));
  EXPECT_TRUE(waiting.queue.Close());
  auto refused = frame("late", 10);
  EXPECT_FALSE(waiting.queue.PushFrame(refused));
  ASSERT_NE(refused, nullptr) << "a refused frame stays with the caller";
  EXPECT_EQ(waiting.TakeAll(), (Taken{"f0", "f1"}));
}

TEST(DeliveryQueue, AnAbandonedQueueFreesItsFramesAndNeverAsksAgain) {
  CountedQueue waiting;
  waiting.Push(frame("f0", 100'000));
  waiting.Push(frame("f1", 100'000));
  waiting.queue.Abandon();
  auto refused = frame("late", 10);
  EXPECT_FALSE(waiting.queue.PushFrame(refused));
  EXPECT_NE(refused, nullptr);
  EXPECT_EQ(waiting.asked, 2u);
  EXPECT_EQ(waiting.TakeAll(), (Taken{"-", "-"}));
  EXPECT_FALSE(waiting.queue.Close()) << "no call will come to deliver anything";
}

TEST(DeliveryQueue, WhenNoCallCanBeAskedForTheFrameIsRefusedAndTheQueueCloses) {
  CountedQueue waiting;
  waiting.Push(frame("f0", 10));
  waiting.canAsk = false;
  auto refused = frame("f1", 10);
  EXPECT_FALSE(waiting.queue.PushFrame(refused));
  EXPECT_NE(refused, nullptr);
  waiting.canAsk = true;
  EXPECT_FALSE(waiting.Push(frame("f2", 10)));
  EXPECT_EQ(waiting.asked, 1u);
  EXPECT_EQ(waiting.TakeAll(), (Taken{"f0"}));
}

// Two threads push frames while the script thread takes one for each call
// asked, with room for a few only; four others take and give back event room
// all the while, which must all be there again at the end.
TEST(DeliveryQueue, ThreadsAtOnceLoseNeitherFramesNorRoom) {
  constexpr int kFrameThreads = 2;
  constexpr int kEventThreads = 4;
  constexpr int kEach = 20'000;
  constexpr std::size_t kEventRoom = 50 * kEventCost;
  CountedQueue waiting({4 * costOf(frame("0 0", 2000)), kEventRoom});
  std::atomic<int> pushing = kFrameThreads;
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kFrameThreads; ++thread) {
    threads.emplace_back([&, thread] {
      for (int i = 0; i < kEach; ++i) {
        EXPECT_TRUE(waiting.Push(frame(std::to_string(thread) + " " + std::to_string(i), 2000)));
      }
      --pushing;
    });
  }
  for (int thread = 0; thread < kEventThreads; ++thread) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        if (waiting.queue.TakeEventRoom(kEventCost)) waiting.queue.EventLeft(kEventCost);
      }
    });
  }
  Taken taken;
  while (pushing > 0 || waiting.answered < waiting.asked) {
    for (std::string& id : waiting.TakeAll()) {
      if (id != "-") taken.push_back(std::move(id));
    }
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<int> next(kFrameThreads, 0);
  for (const std::string& id : taken) {
    const int thread = std::stoi(id);
    const int i = std::stoi(id.substr(id.find(' ')));
    EXPECT_GE(i, next[thread]) << "frame thread " << thread;
    next[thread] = i + 1;
  }
  EXPECT_EQ(taken.size() + waiting.counts.framesDropped, std::uint64_t{kFrameThreads * kEach});
  // The last frame pushed has nothing newer to stand for it.
  EXPECT_TRUE(next[0] == kEach || next[1] == kEach);
  int room = 0;
  while (waiting.queue.TakeEventRoom(kEventCost)) ++room;
  EXPECT_EQ(room, static_cast<int>(kEventRoom / kEventCost));
}

}  // namespace
}  // namespace tavro::electron
