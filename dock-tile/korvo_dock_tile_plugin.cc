/*
 * Ties the Dock's tile to the stored projection. setDockTile installs a view and, once, the
 * notification observers. Every trigger ends in refresh: the view's appearance change, a
 * distributed notification from the host, or a Darwin notification bounced to the main queue.
 * refresh re-reads the suite, picks the file and swaps the image. Callbacks reach the plug-in only
 * through a weak pointer, or through the raw this checked with weak_from_this, so a released
 * plug-in draws nothing.
 */
#include "dock-tile/korvo_dock_tile_plugin.h"

#include <utility>
#include <variant>

#include "dock-tile/icon_file.h"
#include "platform/defaults/user_defaults.h"
#include "platform/image/image_decoder.h"
#include "platform/runloop/main_queue.h"

namespace korvo::dock_tile {

using platform::DarwinNotifyCenter;
using platform::DistributedNotificationCenter;

namespace {

// The tile is 128 points and application icons come at most 1024 pixels square; a PNG of
// that size is about 4 MB even with nothing to compress.
constexpr platform::ImageLimits kIconLimits{
    .max_width = 1024, .max_height = 1024, .max_file_bytes = std::size_t{8} << 20};

}  // namespace

KorvoDockTilePlugin::KorvoDockTilePlugin(platform::ClassRef cls, std::optional<platform::Bundle> bundle)
    : Object(std::move(cls)), bundle_(std::move(bundle)) {}

KorvoDockTilePlugin::~KorvoDockTilePlugin() { stopObservingProjectionChanges(); }

void KorvoDockTilePlugin::setDockTile(std::shared_ptr<platform::DockTile> dockTile) {
  // Kept weak: refresh draws only while whoever owns the tile keeps it alive.
  dockTile_ = dockTile;
  if (!dockTile) {
    stopObservingProjectionChanges();
    imageView_.reset();
    return;
  }
  auto view = std::make_shared<ApplicationIconImageView>(
      platform::PixelRect{0, 0, platform::DockTile::kSize, platform::DockTile::kSize});
  view->setImageScaling(platform::ImageScaling::kProportionallyUpOrDown);
  // Weak capture, because the plug-in owns the view; a strong one would form a cycle that keeps
  // both alive.
  view->appearanceDidChange = [plugin = weak_from_this()] {
    if (auto strong = plugin.lock()) strong->refresh();
  };
  imageView_ = view;
  dockTile->setContentView(std::move(view));
  // Either field being set means observation is already running, so a second tile adds no second
  // observer and each notification still causes one redraw.
  if (!projectionObserver_ && !projectionDarwinNotificationName_) startObservingProjectionChanges();
  refresh();
}

void KorvoDockTilePlugin::startObservingProjectionChanges() {
  if (!bundle_) return;
  auto name = bundle_->stringForInfoKey(kProjectionNotificationKey);
  auto hostIdentifier = bundle_->stringForInfoKey(kHostApplicationIdentifierKey);
  if (!name || !hostIdentifier) return;
  auto observer = DistributedNotificationCenter::defaultCenter().addObserver(
      *name, std::nullopt,
      [plugin = weak_from_this(),
       hostIdentifier = *hostIdentifier](const platform::DistributedNotification& notification) {
        handleProjectionNotification(plugin, hostIdentifier, notification);
      });
  // The name is recorded even when the distributed registration failed, so a later tile does not
  // register again and stop still removes the Darwin observer.
  if (observer) projectionObserver_ = *observer;
  projectionDarwinNotificationName_ = *name;
  // A failure leaves only the distributed observer; nothing is reported from a plug-in.
  [[maybe_unused]] const auto failed =
      DarwinNotifyCenter::shared().addObserver(this, *name, &applicationIconProjectionDidChange);
}

void KorvoDockTilePlugin::stopObservingProjectionChanges() {
  if (projectionObserver_) {
    DistributedNotificationCenter::defaultCenter().removeObserver(
        *std::exchange(projectionObserver_, std::nullopt));
  }
  if (projectionDarwinNotificationName_) {
    DarwinNotifyCenter::shared().removeObserver(
        this, *std::exchange(projectionDarwinNotificationName_, std::nullopt));
  }
}

void KorvoDockTilePlugin::handleProjectionNotification(
    const std::weak_ptr<KorvoDockTilePlugin>& plugin, const std::string& hostIdentifier,
    const platform::DistributedNotification& notification) {
  // A notification with no object is accepted; one naming any other object, even the host id with
  // a trailing space, is dropped.
  if (notification.object && *notification.object != hostIdentifier) return;
  if (auto strong = plugin.lock()) strong->refresh();
}

void KorvoDockTilePlugin::applicationIconProjectionDidChange(DarwinNotifyCenter&, void* observer,
                                                             const std::string&) {
  if (observer == nullptr) return;
  // Empty once the plug-in is being destroyed; its destructor waits for this callback.
  auto plugin = static_cast<KorvoDockTilePlugin*>(observer)->weak_from_this().lock();
  // refresh belongs on the main thread, so the strong pointer travels in the posted block and
  // keeps the plug-in alive until that block runs.
  if (plugin) platform::post([plugin = std::move(plugin)] { plugin->refresh(); });
}

std::optional<ApplicationIconProjection> KorvoDockTilePlugin::readProjection() const {
  if (!bundle_) return std::nullopt;
  auto hostIdentifier = bundle_->stringForInfoKey(kHostApplicationIdentifierKey);
  if (!hostIdentifier) return std::nullopt;
  platform::UserDefaults* defaults = platform::UserDefaults::suite(*hostIdentifier);
  if (defaults == nullptr) return std::nullopt;
  // Re-reads the store, so that the publisher's write in another process is seen.
  defaults->synchronize();
  auto text = defaults->stringForKey(kProjectionDefaultsKey);
  if (!text) return std::nullopt;
  return decodeApplicationIconProjection(*text);
}

void KorvoDockTilePlugin::refresh() {
  // Both checks make refresh do nothing before a tile is set and after setDockTile(nullptr).
  const auto tile = dockTile_.lock();
  const auto view = imageView_;
  if (!tile || !view) return;
  const auto projection = readProjection();
  if (!projection) return;
  const std::string word = appearanceWord(*projection, view->effectiveAppearance());
  // bundle_ is present here, because readProjection answers a projection only when there is a
  // bundle.
  const auto file = iconFile(applicationContents(bundle_->bundlePath()), projection->iconId, word);
  if (!file) return;
  // Read afresh every time: the file may have been replaced under the same name.
  auto decoded = platform::decodeImageFile(*file, kIconLimits);
  // A decode failure, including a picture wider or taller than 1024 pixels or a file over 8 MB,
  // holds the other alternative and returns without drawing.
  auto* image = std::get_if<platform::RgbaImage>(&decoded);
  if (image == nullptr) return;
  view->setImage(std::make_shared<const platform::RgbaImage>(std::move(*image)));
  // Reached only after a new image is set, so each display marks one successful refresh.
  tile->display();
}

}  // namespace korvo::dock_tile
