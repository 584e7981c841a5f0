// The Dock tile plug-in's principal class: draws the application's icon in the tile the
// Dock hands it, as the stored icon projection and the Dock's appearance select, and
// redraws when the projection publisher announces a change. Created by the Dock through
// the class registry; every call on the main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "dock-tile/application_icon_image_view.h"
#include "dock-tile/application_icon_projection.h"
#include "platform/bundle/bundle.h"
#include "platform/class_registry/object.h"
#include "platform/dock_tile/dock_tile.h"
#include "platform/notifications/darwin_notify_center.h"
#include "platform/notifications/distributed_notification_center.h"

namespace korvo::dock_tile {

inline constexpr std::string_view kHostApplicationIdentifierKey = "KorvoHostApplicationIdentifier";
inline constexpr std::string_view kProjectionNotificationKey = "KorvoApplicationIconProjectionNotification";
inline constexpr std::string_view kProjectionDefaultsKey = "KorvoApplicationIconProjection";

class KorvoDockTilePlugin : public platform::Object,
                            public std::enable_shared_from_this<KorvoDockTilePlugin> {
 public:
  // `bundle` is the plug-in bundle holding this code: its Info.plist names the host
  // application, and its icons sit two folders above it. Must be owned by a shared_ptr.
  KorvoDockTilePlugin(platform::ClassRef cls, std::optional<platform::Bundle> bundle);
  ~KorvoDockTilePlugin() override;

  // With a tile: shows a new image view in it, observes the change notifications once and
  // draws. With nothing: stops observing and drops the view.
  void setDockTile(std::shared_ptr<platform::DockTile> dockTile);

  // Draws the icon the stored projection selects; anything missing keeps the tile as it is.
  void refresh();

 private:
  void startObservingProjectionChanges();
  void stopObservingProjectionChanges();
  std::optional<ApplicationIconProjection> readProjection() const;

  static void handleProjectionNotification(const std::weak_ptr<KorvoDockTilePlugin>& plugin,
                                           const std::string& hostIdentifier,
                                           const platform::DistributedNotification& notification);
  // On the Darwin center's own thread.
  static void applicationIconProjectionDidChange(platform::DarwinNotifyCenter& center, void* observer,
                                                 const std::string& name);

  std::optional<platform::Bundle> bundle_;
  std::weak_ptr<platform::DockTile> dockTile_;
  std::shared_ptr<ApplicationIconImageView> imageView_;
  std::optional<platform::DistributedObserverId> projectionObserver_;
  std::optional<std::string> projectionDarwinNotificationName_;
};

}  // namespace korvo::dock_tile
