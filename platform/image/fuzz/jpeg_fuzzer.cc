// A JPEG file given for a tile or a card: any bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/image/fuzz/fuzz_limits.h"
#include "platform/image/jpeg_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvo::platform;
  fuzz::checkDecoded(decodeJpeg(std::span(data, size), fuzz::kLimits));
  return 0;
}
