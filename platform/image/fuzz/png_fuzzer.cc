// A PNG file given for a tile or a card: any bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/image/fuzz/fuzz_limits.h"
#include "platform/image/png_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvo::platform;
  fuzz::checkDecoded(decodePng(std::span(data, size), fuzz::kLimits));
  return 0;
}
