// An Info.plist found in a bundle folder: any bytes, read as a bundle reads it and
// asked the keys a bundle asks.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/bundle/info_plist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvo::platform;
  const InfoPlist info = parseInfoPlist(std::string_view(reinterpret_cast<const char*>(data), size));
  for (std::string_view key : {"CFBundleExecutable", "CFBundleIdentifier", "KorvoApplicationIconProjectionNotification"}) {
    infoPlistString(info, key);
  }
  return 0;
}
