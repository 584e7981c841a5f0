// Test-only: a plug-in bundle inside an application bundle in an isolated user folder, its
// icon files, the stored projection, a tile that records each display, and the plug-in
// itself, driven from the test's thread as the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dock-tile/korvo_dock_tile_plugin.h"
#include "platform/dock_tile/dock_tile.h"
#include "platform/image/rgba_image.h"
#include "platform/runtime_dirs/testing/isolated_user_dirs.h"

namespace korvo::dock_tile::testing {

using Rgba = std::array<std::uint8_t, 4>;

class PluginFixture {
 public:
  // The plug-in's Info.plist entries (XML), where "{id}" stands for the fixture's own
  // application identifier and "{name}" for its change notification name.
  static constexpr std::string_view kInfoEntries =
      "<key>KorvoHostApplicationIdentifier</key><string>{id}</string>"
      "<key>KorvoApplicationIconProjectionNotification</key><string>{name}</string>";
  explicit PluginFixture(std::string_view infoEntries = kInfoEntries);
  ~PluginFixture();

  const std::string& applicationId() const { return applicationId_; }
  std::string notificationName() const;
  const std::filesystem::path& pluginBundle() const { return pluginBundle_; }
  const std::filesystem::path& iconFolder() const { return iconFolder_; }

  // <icon folder>/<name>.png, one colour all over.
  void writeIcon(std::string_view name, const Rgba& colour, std::uint32_t size = 16) const;
  void storeProjection(std::string_view json) const;
  void removeProjection() const;

  // A fresh tile in `appearance` that records every display.
  std::shared_ptr<platform::DockTile> makeTile(const platform::Appearance& appearance);
  // The plug-in as loaded from its bundle, reached through `bundlePath` when one is given.
  std::shared_ptr<KorvoDockTilePlugin> makePlugin(const std::filesystem::path& bundlePath = {}) const;

  // Posts the change notification and delivers what is pending on the main loop.
  void postProjectionChanged(const std::optional<std::string>& object);
  // Posts the Darwin notification of that name and runs the main loop until every
  // observer registered before has had its callback and whatever it queued on the main
  // queue has run; answers false when that took implausibly long.
  bool postDarwinNotification() const;

  const std::vector<platform::RgbaImage>& displays() const { return displays_; }
  // The centre pixel of the last display; all zero when nothing was displayed.
  Rgba lastDisplayedColour() const;

 private:
  platform::testing::IsolatedUserDirs dirs_;
  std::string applicationId_;
  std::filesystem::path pluginBundle_;
  std::filesystem::path iconFolder_;
  std::vector<platform::RgbaImage> displays_;
};

Rgba centreColour(const platform::RgbaImage& image);

}  // namespace korvo::dock_tile::testing
