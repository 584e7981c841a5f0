// Memory of delivered frames, kept for the frames after them: an engine
// thread's copy of a frame then lands in pages an earlier frame already
// touched, where a fresh allocation this large faults every page in anew (the
// allocator maps and unmaps it, or trims it off its heap). Engine threads take,
// the script thread gives back after delivery; any thread, never blocking.
// Memory is kept only while some bridge uses it, at most kLargestKept bytes.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavro::electron {

class FrameMemory {
 public:
  // Smaller byte counts come from the allocator's own lists, warm already.
  static constexpr std::size_t kSmallestKept = 64 * 1024;
  // Four 1080p frames, one 4K frame.
  static constexpr std::size_t kLargestKept = std::size_t{16} << 20;

  // The bridge's, shared by every handler in the process and never destroyed:
  // deliveries may end after the bridge that queued them.
  static FrameMemory& Shared();

  FrameMemory() = default;
  ~FrameMemory();
  FrameMemory(const FrameMemory&) = delete;
  FrameMemory& operator=(const FrameMemory&) = delete;

  // Each bridge from its construction to its release: memory is kept only
  // while there is one, and all of it is freed when the last one goes.
  void AddUser();
  void RemoveUser();

  // An empty vector with room for `size` bytes: kept memory when some is large
  // enough (kept memory too small for it is freed), else a fresh allocation.
  std::vector<std::uint8_t> Take(std::size_t size);
  // Keeps the memory of `bytes` when it is at least kSmallestKept bytes, a
  // place is free, a user is there and the total stays within kLargestKept;
  // else frees it.
  void Keep(std::vector<std::uint8_t> bytes);
  // What is kept now.
  std::size_t KeptBytes() const;

 private:
  void FreeAll();

  // A few frames in flight at once (captured, pre-encode, remote) each find
  // memory; more would only hold memory a stalled script is not using.
  std::array<std::atomic<std::vector<std::uint8_t>*>, 4> kept{};
  // Counted before a place is filled and after it is emptied, so that it is
  // never below what the places hold.
  std::atomic<std::size_t> keptBytes{0};
  std::atomic<int> users{0};
};

}  // namespace tavro::electron
