// Apple events as another process sends them: any bytes, with up to three
// port rights beside them (the first input byte says how many). What decodes
// must encode again to the same bytes, naming the same ports in order.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/apple_events/apple_event_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvo::platform;
  if (size == 0) return 0;
  std::vector<std::uint32_t> names;
  for (std::uint32_t i = 0; i < data[0] % 4u; ++i) names.push_back(100 + i);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto event = decodeAppleEvent(bytes, names, 1);
  if (!event) return 0;
  const auto again = encodeAppleEvent(*event);
  if (!again || again->bytes != bytes || again->portNames != names || event->targetProcessIdentifier() != 1) {
    __builtin_trap();
  }
  return 0;
}
