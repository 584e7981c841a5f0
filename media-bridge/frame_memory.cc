#include "media-bridge/frame_memory.h"

#include <memory>

namespace tavro::electron {

using Bytes = std::vector<std::uint8_t>;

FrameMemory& FrameMemory::Shared() {
  static FrameMemory* const shared = new FrameMemory;
  return *shared;
}

FrameMemory::~FrameMemory() {
  for (auto& place : kept) delete place.exchange(nullptr);
}

// Each place is emptied by the exchange that takes its memory, so that only
// one thread ever holds that memory.
Bytes FrameMemory::Take(std::size_t size) {
  if (size >= kSmallestKept) {
    for (auto& place : kept) {
      const std::unique_ptr<Bytes> found(place.exchange(nullptr, std::memory_order_acquire));
      if (found && found->capacity() >= size) {
        found->clear();
        return std::move(*found);
      }
    }
  }
  Bytes fresh;
  fresh.reserve(size);
  return fresh;
}

void FrameMemory::Keep(Bytes bytes) {
  if (bytes.capacity() < kSmallestKept) return;
  auto held = std::make_unique<Bytes>(std::move(bytes));
  for (auto& place : kept) {
    Bytes* empty = nullptr;
    if (place.compare_exchange_strong(empty, held.get(), std::memory_order_release,
                                      std::memory_order_relaxed)) {
      held.release();
      return;
    }
  }
}

}  // namespace tavro::electron
