// Registers the principal class by name when the Dock loads the plug-in's executable.
#include <memory>

#include "dock-tile/korvo_dock_tile_plugin.h"
#include "platform/class_registry/class_registrar.h"
#include "platform/dock_tile/dock_tile_plugin.h"

namespace korvo::dock_tile {
namespace {

const platform::ClassRegistrar kPrincipalClass(
    platform::ClassDefinition("KorvoDockTilePlugin")
        .instanceMethod<platform::SetDockTile>(
            std::string(platform::kSetDockTileSelector),
            [](platform::Object& self, std::shared_ptr<platform::DockTile> tile) {
              auto* plugin = dynamic_cast<KorvoDockTilePlugin*>(&self);
              if (plugin != nullptr) plugin->setDockTile(std::move(tile));
            })
        .factory([](const platform::ClassRef& cls) -> platform::ObjectRef {
          // The bundle this very code was loaded from, not the host's.
          return std::make_shared<KorvoDockTilePlugin>(
              cls, platform::Bundle::forAddress(static_cast<const void*>(&kPrincipalClass)));
        }));

}  // namespace
}  // namespace korvo::dock_tile
