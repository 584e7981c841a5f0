/*
 * Turns a decoded projection into a path. The appearance word comes either from the Dock's
 * appearance or straight from the record, the Contents folder is found by climbing from the
 * plug-in bundle, and the file name joins icon id and word only after each is checked to be one
 * non-empty name part. Everything is string comparison and lexical path work; nothing touches the
 * file system.
 */
#include "dock-tile/icon_file.h"

namespace korvo::dock_tile {

namespace {

bool isPlainNamePart(std::string_view part) {
  // A part such as ".." passes, but it is joined with '-' and ".png", so the result can never be a
  // whole "." or ".." component; only a '/' could change the folder.
  return !part.empty() && part.find('/') == std::string_view::npos &&
         part.find('\0') == std::string_view::npos;
}

}  // namespace

std::string appearanceWord(const ApplicationIconProjection& projection,
                           const platform::Appearance& dockAppearance) {
  if (projection.appearance == "follow-app" && projection.themeMode == "auto") {
    const auto match = dockAppearance.bestMatchFromAppearancesWithNames(
        {platform::kAppearanceNameDarkAqua, platform::kAppearanceNameAqua});
    // Any other best match, or none, falls to "light".
    return match == platform::kAppearanceNameDarkAqua ? "dark" : "light";
  }
  return projection.effectiveAppearance;
}

std::filesystem::path applicationContents(const std::filesystem::path& pluginBundle) {
  std::filesystem::path bundle = pluginBundle.lexically_normal();
  // A trailing separator ("X/" from "X/.") leaves an empty last part.
  if (!bundle.has_filename()) bundle = bundle.parent_path();
  // Example: /A/Contents/PlugIns/T.docktile goes up twice to /A/Contents.
  return bundle.parent_path().parent_path();
}

std::optional<std::filesystem::path> iconFile(const std::filesystem::path& contents, std::string_view iconId,
                                              std::string_view word) {
  if (!isPlainNamePart(iconId) || !isPlainNamePart(word)) return std::nullopt;
  std::string name(iconId);
  name += '-';
  name += word;
  name += ".png";
  return contents / "Resources" / "application-icons" / name;
}

}  // namespace korvo::dock_tile
