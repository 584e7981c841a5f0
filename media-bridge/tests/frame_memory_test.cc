// Frame memory kept between frames: what was kept goes to the next frame that
// fits it, a frame's bytes written into kept memory are its own alone, memory
// passed between engine threads and the script thread at once is never handed
// to two frames, and what is kept stays within its bound and is given back
// when the last bridge goes.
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

// Frame memory with one bridge using it, as while a bridge lives.
class UsedFrameMemory : public ::testing::Test {
 protected:
  UsedFrameMemory() { memory.AddUser(); }

  FrameMemory memory;
};

TEST_F(UsedFrameMemory, KeptMemoryGoesToTheNextFrameThatFitsIt) {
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
  FrameMemory::Shared().AddUser();
  Bytes stale(kFrame, 0xee);
  const std::uint8_t* const kept = stale.data();
  FrameMemory::Shared().Keep(std::move(stale));
  const Bytes other(kFrame, 2);

  const Bytes bytes = VideoFrameBytes(frame);
  EXPECT_EQ(bytes.data(), kept);
  EXPECT_EQ(bytes, packed);
  FrameMemory::Shared().RemoveUser();
}

TEST_F(UsedFrameMemory, MemoryPassedBetweenThreadsAtOnceGoesToOneFrameAtATime) {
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
  EXPECT_LE(memory.KeptBytes(), FrameMemory::kLargestKept);
}

// Four frames of each size given back: some is kept, never more than the
// bound, however large the frames.
TEST_F(UsedFrameMemory, WhatIsKeptStaysWithinItsBound) {
  for (const std::size_t size : {kFrame, std::size_t{3'110'400}, std::size_t{12'441'600}}) {
    for (int frame = 0; frame < 4; ++frame) memory.Keep(Bytes(size, 1));
    EXPECT_GE(memory.KeptBytes(), size) << size;
    EXPECT_LE(memory.KeptBytes(), FrameMemory::kLargestKept) << size;
    for (int frame = 0; frame < 4; ++frame) memory.Take(size);
    EXPECT_EQ(memory.KeptBytes(), 0u) << size;
  }
}

TEST(FrameMemory, NothingIsKeptOnceTheLastUserHasGone) {
  FrameMemory memory;
  memory.AddUser();
  memory.AddUser();
  memory.Keep(Bytes(kFrame, 1));
  memory.RemoveUser();
  EXPECT_EQ(memory.KeptBytes(), kFrame) << "one user is still there";
  memory.RemoveUser();
  EXPECT_EQ(memory.KeptBytes(), 0u);
  // A delivery that ends after the last bridge went keeps nothing either.
  memory.Keep(Bytes(kFrame, 2));
  EXPECT_EQ(memory.KeptBytes(), 0u);
  memory.AddUser();
  memory.Keep(Bytes(kFrame, 3));
  EXPECT_EQ(memory.KeptBytes(), kFrame);
  memory.RemoveUser();
}

TEST(FrameMemory, UsersComingAndGoingWhileFramesAreGivenBackLeaveNothingOnceAllHaveGone) {
  FrameMemory memory;
  std::atomic<bool> stop = false;
  std::vector<std::thread> threads;
  for (int thread = 0; thread < 4; ++thread) {
    threads.emplace_back([&] {
      while (!stop) memory.Keep(memory.Take(kFrame));
    });
  }
  for (int round = 0; round < 2000; ++round) {
    memory.AddUser();
    std::this_thread::yield();
    memory.RemoveUser();
  }
  stop = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(memory.KeptBytes(), 0u);
}

}  // namespace
}  // namespace tavro::electron
