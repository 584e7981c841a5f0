// The pasteboard's items file and change-count file as another process left them: any
// bytes. What decodes is exactly one encoding, so encoding it again gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/pasteboard/pasteboard_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvo::platform;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto contents = decodePasteboardItems(text); contents && encodePasteboardItems(*contents) != text) {
    std::abort();
  }
  if (auto count = decodeChangeCount(text); count && encodeChangeCount(*count) != text) std::abort();
  return 0;
}
