// The stored icon projection, as any process of the user may have written it into the
// suite: decoded, then turned into the icon file it names, which must stay a plain file
// of the application-icons folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dock-tile/application_icon_projection.h"
#include "dock-tile/icon_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvo::dock_tile;
  const auto projection =
      decodeApplicationIconProjection(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!projection) return 0;
  const std::filesystem::path contents = "/Applications/Korvo.app/Contents";
  const auto file = iconFile(contents, projection->iconId, projection->effectiveAppearance);
  if (file && file->parent_path() != contents / "Resources" / "application-icons") std::abort();
  return 0;
}
