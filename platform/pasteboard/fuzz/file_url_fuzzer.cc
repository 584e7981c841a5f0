// A file URL read from the pasteboard: any bytes. The path it names is absolute and
// free of NUL, and made into a URL again it names the same path. The bytes are also
// tried as a path, which must come back from its URL unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/pasteboard/file_url.h"

namespace {

using namespace korvo::platform;

// A trailing "/" is dropped on the way back (the root's aside).
void checkRoundTrip(std::string_view path) {
  if (path != "/" && path.ends_with('/')) return;
  if (pathFromFileURL(fileURLFromPath(path)) != path) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto path = pathFromFileURL(text)) {
    if (!path->starts_with('/') || path->find('\0') != std::string_view::npos) std::abort();
    checkRoundTrip(*path);
  }
  if (text.starts_with('/') && text.find('\0') == std::string_view::npos) checkRoundTrip(text);
  return 0;
}
