/*
 * Loads a plug-in bundle, checks its principal class, and builds one host holding the plug-in
 * instance and a shared tile. Only load() creates a host; start() then hands the tile to the
 * plug-in, and each later display of that tile calls back into displayed(), which writes a
 * numbered PNG and reports it through the output callback.
 */
#include "tools/dock-host/dock_host.h"

#include <utility>

#include "platform/class_registry/class_registry.h"
#include "platform/dock_tile/dock_tile_plugin.h"
#include "platform/image/png_codec.h"

namespace korvo::dock_host {

namespace fs = std::filesystem;
using platform::Appearance;

Appearance appearanceForWord(std::string_view word) {
  if (word == "dark") return Appearance::darkAqua();
  if (word == "light") return Appearance::aqua();
  return Appearance(std::string(word));
}

// The checks run in order (bundle folder, NSPrincipalClass key, code load, class found and derived
// from NSObject, tile selector answered), and the first that fails returns its message, so no host
// or instance is made.
std::variant<std::unique_ptr<DockHost>, std::string> DockHost::load(const fs::path& pluginBundle,
                                                                    fs::path outputFolder,
                                                                    Appearance appearance, Output output) {
  auto bundle = platform::Bundle::open(pluginBundle);
  if (!bundle) return "no bundle folder at " + pluginBundle.string();
  auto principalClass = bundle->stringForInfoKey("NSPrincipalClass");
  if (!principalClass) return "the bundle's Info.plist names no NSPrincipalClass";
  // Resident: blocks the plug-in queued on the main queue point into its code.
  if (auto failed = bundle->load(platform::CodeLifetime::kResident)) return failed->description;
  const platform::ClassRef cls = platform::lookUpClass(*principalClass);
  if (!cls || !cls->isSubclassOfClass("NSObject")) return "no class named " + *principalClass;
  if (!cls->instancesRespondToSelector(platform::kSetDockTileSelector)) {
    return *principalClass + " does not take a Dock tile";
  }
  return std::unique_ptr<DockHost>(new DockHost(std::move(*bundle), cls->makeInstance(),
                                                std::move(outputFolder), std::move(appearance),
                                                std::move(output)));
}

// tile_ is declared after outputFolder_ and output_, so both are set before its display callback,
// which captures this and uses them, can exist.
DockHost::DockHost(platform::Bundle bundle, platform::ObjectRef plugin, fs::path outputFolder,
                   Appearance appearance, Output output)
    : bundle_(std::move(bundle)),
      plugin_(std::move(plugin)),
      outputFolder_(std::move(outputFolder)),
      output_(std::move(output)),
      tile_(std::make_shared<platform::DockTile>(
          std::move(appearance), [this](const platform::DockTile& tile) { displayed(tile); })) {}

// The plug-in goes first: it may still reach for the tile while it stops.
DockHost::~DockHost() { plugin_.reset(); }

void DockHost::start() {
  auto setDockTile = plugin_->method<platform::SetDockTile>(platform::kSetDockTileSelector);
  if (setDockTile) setDockTile(tile_);
  output_("ready");
}

// The prefix includes its space, so a bare "appearance" is unknown; "appearance dark" switches to
// darkAqua, answers "ok appearance dark" and returns true, while "quit" answers "ok quit" and
// returns false.
bool DockHost::handleCommand(std::string_view line) {
  constexpr std::string_view kAppearance = "appearance ";
  if (line.starts_with(kAppearance)) {
    tile_->setAppearance(appearanceForWord(line.substr(kAppearance.size())));
  } else if (line != "quit") {
    output_("unknown " + std::string(line));
    return true;
  }
  output_("ok " + std::string(line));
  return line != "quit";
}

// Numbers start at 1 for each host, so the third display writes tile-3.png; a failed write still
// uses up its number.
void DockHost::displayed(const platform::DockTile& tile) {
  const int seq = ++displays_;
  const fs::path file = outputFolder_ / ("tile-" + std::to_string(seq) + ".png");
  if (platform::writePngFile(file, tile.render())) {
    output_("displayed " + std::to_string(seq) + " " + file.string());
  } else {
    output_("display-failed " + std::to_string(seq) + " " + file.string());
  }
}

}  // namespace korvo::dock_host
