// What the bridge let go of rather than hold for a script that falls behind,
// and the frame memory it keeps: process-wide totals, counted on any thread.
// Tests read them from outside the addon through tavro_node_ext_counts, which
// the addon exports for that alone.
#pragma once

#include <atomic>
#include <cstdint>

namespace tavro::electron {

struct DeliveryCounts {
  // Frames a newer frame stood for.
  std::atomic<std::uint64_t> framesDropped{0};
  // Events refused at the bound of what may wait.
  std::atomic<std::uint64_t> eventsRefused{0};

  // Never destroyed: deliveries may end after the bridges that queued them.
  static DeliveryCounts& Process();
};

}  // namespace tavro::electron

extern "C" {

struct TavroNodeExtCounts {
  std::uint64_t framesDropped;
  std::uint64_t eventsRefused;
  std::uint64_t keptFrameBytes;
};

// The process's totals (DeliveryCounts) and the bytes FrameMemory keeps now.
void tavro_node_ext_counts(TavroNodeExtCounts* counts);
}
