// What a Dock tile plug-in's principal class offers the Dock that loads it: the one
// selector through which it is given its tile (or nothing, when the tile goes away).
// Called by the Dock on the main thread.
#pragma once

#include <memory>
#include <string_view>

#include "platform/dock_tile/dock_tile.h"

namespace korvo::platform {

inline constexpr std::string_view kSetDockTileSelector = "setDockTile:";
using SetDockTile = void(std::shared_ptr<DockTile>);

}  // namespace korvo::platform
