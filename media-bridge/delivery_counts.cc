/*
 * Holds the one process-wide DeliveryCounts and exports a C function that copies its two totals
 * and FrameMemory's kept bytes into the caller's struct.
 */
#include "media-bridge/delivery_counts.h"

#include "media-bridge/frame_memory.h"

namespace tavro::electron {

DeliveryCounts& DeliveryCounts::Process() {
  static DeliveryCounts* const process = new DeliveryCounts;
  return *process;
}

}  // namespace tavro::electron

void tavro_node_ext_counts(TavroNodeExtCounts* counts) {
  using tavro::electron::DeliveryCounts;
  using tavro::electron::FrameMemory;
  // A null struct is ignored.
  if (counts == nullptr) return;
  *counts = {DeliveryCounts::Process().framesDropped.load(),
             DeliveryCounts::Process().eventsRefused.load(), FrameMemory::Shared().KeptBytes()};
}
