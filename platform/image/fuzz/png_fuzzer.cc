// A PNG file given for a tile or a card: any bytes. libpng refuses a critical chunk whose CRC
// does not match, so most changes would end there: the bytes are decoded as they are, and
// again with the CRC of every whole chunk made right.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/image/fuzz/fuzz_limits.h"
#include "platform/image/png_codec.h"

namespace {

std::vector<std::uint8_t> withRightCrcs(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> fixed(bytes.begin(), bytes.end());
  std::size_t at = 8;  // the signature
  while (fixed.size() >= at + 12) {
    const std::size_t length = std::size_t{fixed[at]} << 24 | fixed[at + 1] << 16 | fixed[at + 2] << 8 | fixed[at + 3];
    if (length > fixed.size() - at - 12) break;
    const uLong crc = crc32(0, fixed.data() + at + 4, static_cast<uInt>(length + 4));  // type and data
    for (int i = 0; i < 4; ++i) fixed[at + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    at += 12 + length;
  }
  return fixed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvo::platform;
  const std::span<const std::uint8_t> bytes(data, size);
  fuzz::checkDecoded(decodePng(bytes, fuzz::kLimits));
  const std::vector<std::uint8_t> fixed = withRightCrcs(bytes);
  if (!std::equal(fixed.begin(), fixed.end(), bytes.begin())) fuzz::checkDecoded(decodePng(fixed, fuzz::kLimits));
  return 0;
}
