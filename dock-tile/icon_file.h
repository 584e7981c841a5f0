// Which icon file a projection selects: the appearance word, and the file named from the
// icon id and that word inside the application's icon folder, found from the plug-in
// bundle. Used by the plug-in's refresh on the main thread; pure functions, any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "dock-tile/application_icon_projection.h"
#include "platform/dock_tile/appearance.h"

namespace korvo::dock_tile {

// "dark" or "light" from the Dock's appearance when the projection follows the app in
// automatic theme mode; otherwise its effectiveAppearance, unchanged.
std::string appearanceWord(const ApplicationIconProjection& projection,
                           const platform::Appearance& dockAppearance);

// The folder two above the plug-in bundle: the application's Contents folder when the
// plug-in sits in its PlugIns folder. The path is normalised lexically first (symbolic
// links stay unresolved), so that "." and ".." in it count as the folders they name.
std::filesystem::path applicationContents(const std::filesystem::path& pluginBundle);

// <contents>/Resources/application-icons/<iconId>-<word>.png. Nothing when either part is
// empty or holds '/' or NUL: both come from a store any process of the user can write, so
// neither may lead the path out of the icon folder.
std::optional<std::filesystem::path> iconFile(const std::filesystem::path& contents, std::string_view iconId,
                                              std::string_view word);

}  // namespace korvo::dock_tile
