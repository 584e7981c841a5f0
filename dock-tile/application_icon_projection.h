// The icon projection record as the Dock tile plug-in reads it from the stored JSON text:
// which icon to draw and how to choose between its light and dark files. Decoded by the
// plug-in's refresh on the main thread; pure function, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvo::dock_tile {

struct ApplicationIconProjection {
  std::string iconId;
  std::string appearance;
  std::string themeMode;
  std::string effectiveAppearance;
};

// Nothing unless `json` is one JSON object holding all four members as strings; other
// members are ignored and, of repeated members, the first counts.
std::optional<ApplicationIconProjection> decodeApplicationIconProjection(std::string_view json);

}  // namespace korvo::dock_tile
