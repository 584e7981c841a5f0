// Any bytes as an input-server record: decoding never fails badly, and what
// it accepts is exactly what the encoder would write for the result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/event_monitors/input_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view record(reinterpret_cast<const char*>(data), size);
  const auto message = korvo::platform::decodeInputMessage(record);
  if (message && korvo::platform::encodeInputMessage(*message) != record) std::abort();
  return 0;
}
