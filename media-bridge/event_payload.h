// One event on its way to the script callback: made on an engine thread,
// owned by the channel once queued, freed after delivery on the script thread
// (or at once when the queue refuses it, or unrun at teardown).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavro::electron {

struct EventPayload {
  std::string eventName;
  std::string json;
  std::vector<std::uint8_t> bytes;
  // The script receives `bytes` as a Buffer; otherwise undefined.
  bool hasBinary = false;
  // An observed frame: while the script falls behind, a newer frame may
  // stand for it (DeliveryQueue).
  bool isFrame = false;
};

}  // namespace tavro::electron
