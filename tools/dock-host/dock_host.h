// The Dock as far as one Dock tile plug-in can tell: loads the plug-in bundle, makes its
// principal class by name, gives it a tile, and turns each display request into a PNG file
// and a line on standard output. A test and walkthrough tool; main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "platform/bundle/bundle.h"
#include "platform/class_registry/object.h"
#include "platform/dock_tile/dock_tile.h"

namespace korvo::dock_host {

// "dark" and "light" name the Dock's two looks; any other word an appearance of that name.
platform::Appearance appearanceForWord(std::string_view word);

class DockHost {
 public:
  using Output = std::function<void(const std::string& line)>;

  // The host ready to hand out its tile, or why the bundle cannot be hosted.
  static std::variant<std::unique_ptr<DockHost>, std::string> load(
      const std::filesystem::path& pluginBundle, std::filesystem::path outputFolder,
      platform::Appearance appearance, Output output);

  DockHost(const DockHost&) = delete;
  DockHost& operator=(const DockHost&) = delete;
  ~DockHost();

  // Gives the plug-in its tile, then says "ready".
  void start();

  // One line of the control protocol; answers false for "quit".
  //   appearance WORD  switches the Dock's look ("ok appearance WORD")
  //   quit             ("ok quit")
  // Anything else answers "unknown LINE".
  bool handleCommand(std::string_view line);

 private:
  DockHost(platform::Bundle bundle, platform::ObjectRef plugin, std::filesystem::path outputFolder,
           platform::Appearance appearance, Output output);
  // Writes <output folder>/tile-<seq>.png and says "displayed <seq> <path>".
  void displayed(const platform::DockTile& tile);

  platform::Bundle bundle_;  // its code stays loaded for the life of the process
  platform::ObjectRef plugin_;
  std::filesystem::path outputFolder_;
  Output output_;
  std::shared_ptr<platform::DockTile> tile_;
  int displays_ = 0;
};

}  // namespace korvo::dock_host
