// Frame memory kept between frames: what was kept goes to the next frame that
// fits it, a frame's bytes written into kept memory are its own alone, and
// memory passed between engine threads and the script thread at once is never
// handed to two frames.
#include "media-bridge/frame_memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "media-bridge/frame_events.h"

namespace tavro::electron {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kFrame = 4 * FrameMemory::kSmallestKept;

TEST(FrameMemory, KeptMemoryGoesToTheNextFrameThatFitsIt) {
  FrameMemory memory;
  Bytes delivered(kFrame, 1);
  const std::uint8_t* const kept = delivered.data();
  memory.Keep(std::move(delivered));
  // A fresh allocation of the same size takes whatever was freed meanwhile.
  const Bytes other(kFrame, 2);
  Bytes next = memory.Take(kFrame / 2);
  EXPECT_EQ(next.data(), kept);
  EXPECT_TRUE(next.empty());
  EXPECT_GE(next.capacity(), kFrame / 2);

  memory.Keep(std::move(next));
  EXPECT_GE(memory.Take(2 * kFrame).capacity(), 2 * kFrame);
}

TEST(FrameMemory, AFrameWrittenIntoKeptMemoryHoldsOnlyItsOwnBytes) {
  const Bytes packed(kFrame * 3 / 4, 10);
  TavroVideoFrame frame{};
  frame.data = packed.data();
  frame.dataSize = static_cast<std::int32_t>(packed.size());
  Bytes stale(kFrame, 0xee);
  const std::uint8_t* const kept = stale.data();
  FrameMemory::Shared().Keep(std::move(stale));
  const Bytes other(kFrame, 2);

  const Bytes bytes = VideoFrameBytes(frame);
  EXPECT_EQ(bytes.data(), kept);
  EXPECT_EQ(bytes, packed);
}

TEST(FrameMemory, MemoryPassedBetweenThreadsAtOnceGoesToOneFrameAtATime) {
  FrameMemory memory;
  std::atomic<int> overwritten = 0;
  std::vector<std::thread> threads;
  for (std::uint8_t id = 1; id <= 6; ++id) {
    threads.emplace_back([&, id] {
      const Bytes own(kFrame, id);
      for (int round = 0; round < 100; ++round) {
        Bytes bytes = memory.Take(kFrame);
        bytes.assign(own.begin(), own.end());
        std::this_thread::yield();
        if (bytes != own) ++overwritten;
        memory.Keep(std::move(bytes));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(overwritten, 0);
}

}  // namespace
}  // namespace tavro::electron
