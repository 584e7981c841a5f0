#include "media-bridge/frame_memory.h"

#include <memory>

namespace tavro::electron {

using Bytes = std::vector<std::uint8_t>;

FrameMemory& FrameMemory::Shared() {
  static FrameMemory* const shared = new FrameMemory;
  return *shared;
}

FrameMemory::~FrameMemory() { FreeAll(); }

void FrameMemory::AddUser() { ++users; }

void FrameMemory::RemoveUser() {
  if (--users == 0) FreeAll();
}

// Each place is emptied by the exchange that takes its memory, so that only
// one thread ever holds that memory.
Bytes FrameMemory::Take(std::size_t size) {
  if (size >= kSmallestKept) {
    for (auto& place : kept) {
      const std::unique_ptr<Bytes> found(place.exchange(nullptr, std::memory_order_acquire));
      if (!found) continue;
      keptBytes -= found->capacity();
      if (found->capacity() >= size) {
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
  const std::size_t size = bytes.capacity();
  if (size < kSmallestKept || users.load() == 0) return;
  if (keptBytes.fetch_add(size) + size > kLargestKept) {
    keptBytes -= size;
    return;
  }
  auto held = std::make_unique<Bytes>(std::move(bytes));
  for (auto& place : kept) {
    Bytes* empty = nullptr;
    if (place.compare_exchange_strong(empty, held.get(), std::memory_order_release,
                                      std::memory_order_relaxed)) {
      held.release();
      // The last user may have gone meanwhile: what it left must not stay.
      if (users.load() == 0) FreeAll();
      return;
    }
  }
  keptBytes -= size;
}

std::size_t FrameMemory::KeptBytes() const { return keptBytes.load(); }

void FrameMemory::FreeAll() {
  for (auto& place : kept) {
    const std::unique_ptr<Bytes> found(place.exchange(nullptr, std::memory_order_acquire));
    if (found) keptBytes -= found->capacity();
  }
}

}  // namespace tavro::electron
