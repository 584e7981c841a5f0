/*
 * Builds an application bundle in an isolated user folder, with a plug-in bundle and an icon
 * folder inside it, and gives a test the means to write icons, store or remove the projection in
 * the application's defaults suite, make tiles and plug-ins, and deliver notifications. The
 * constructor makes the test's thread the main run loop's thread before anything else, so every
 * later pump and run happens on it. Tiles made here add each rendered display to one shared list,
 * which lastDisplayedColour reads through centreColour.
 */
#include "dock-tile/tests/plugin_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>

#include "icon-projection/testing/fresh_application_id.h"
#include "platform/bundle/testing/bundle_folder.h"
#include "platform/class_registry/class_registry.h"
#include "platform/defaults/user_defaults.h"
#include "platform/image/png_codec.h"
#include "platform/notifications/darwin_notify_center.h"
#include "platform/notifications/distributed_notification_center.h"
#include "platform/runloop/main_queue.h"
#include "platform/runloop/run_loop.h"

namespace korvo::dock_tile::testing {

namespace fs = std::filesystem;
using platform::RunLoop;

namespace {

// The registered class instances are made of; a registry of the test's own.
platform::ClassRef pluginClass() {
  // Both statics are set up once per process, so the class is registered once and every plug-in
  // made here shares it; std::get throws if registration yields anything but a ClassRef.
  static platform::ClassRegistry registry;
  static const platform::ClassRef cls =
      std::get<platform::ClassRef>(registry.registerClass(platform::ClassDefinition("KorvoDockTilePlugin")));
  return cls;
}

}  // namespace

PluginFixture::PluginFixture(std::string_view infoEntries)
    : applicationId_(icon_projection::testing::freshApplicationId()) {
  // Done first: pump, runInMode and the display callback's main-thread expectation all depend on
  // this thread owning the main run loop.
  RunLoop::main().claimCurrentThread();
  const fs::path contents = fs::path(dirs_.root()) / "Korvo.app" / "Contents";
  pluginBundle_ = contents / "PlugIns" / "KorvoDockTilePlugin.docktileplugin";
  iconFolder_ = contents / "Resources" / "application-icons";
  fs::create_directories(iconFolder_);
  std::string entries(infoEntries);
  // Each placeholder is replaced at every occurrence, and the next search starts after the
  // inserted value. For example, with id "app.x", "<string>{name}</string>" becomes
  // "<string>app.x.KorvoApplicationIconProjectionChanged</string>".
  for (const auto& [field, value] : {std::pair{std::string("{id}"), applicationId_},
                                     std::pair{std::string("{name}"), notificationName()}}) {
    for (auto at = entries.find(field); at != std::string::npos;
         at = entries.find(field, at + value.size())) {
      entries.replace(at, field.size(), value);
    }
  }
  platform::testing::makeContentsBundle(pluginBundle_, entries);
}

PluginFixture::~PluginFixture() = default;

std::string PluginFixture::notificationName() const {
  return applicationId_ + ".KorvoApplicationIconProjectionChanged";
}

void PluginFixture::writeIcon(std::string_view name, const Rgba& colour, std::uint32_t size) const {
  // Pixels start empty and get one 4-byte copy of colour per pixel: the default size 16 gives 256
  // pixels, or 1024 bytes.
  platform::RgbaImage image{size, size, {}};
  for (std::uint32_t i = 0; i < size * size; ++i) {
    image.pixels.insert(image.pixels.end(), colour.begin(), colour.end());
  }
  // On failure ASSERT_TRUE only returns from this helper; the calling test keeps running unless it
  // checks for a fatal failure.
  ASSERT_TRUE(platform::writePngFile(iconFolder_ / (std::string(name) + ".png"), image));
}

void PluginFixture::storeProjection(std::string_view json) const {
  // The fixture's own suite, so stored projections never mix between tests that use different
  // fresh identifiers.
  platform::UserDefaults* defaults = platform::UserDefaults::suite(applicationId_);
  defaults->setString(kProjectionDefaultsKey, json);
  ASSERT_TRUE(defaults->synchronize());
}

void PluginFixture::removeProjection() const {
  platform::UserDefaults* defaults = platform::UserDefaults::suite(applicationId_);
  defaults->removeObjectForKey(kProjectionDefaultsKey);
  ASSERT_TRUE(defaults->synchronize());
}

std::shared_ptr<platform::DockTile> PluginFixture::makeTile(const platform::Appearance& appearance) {
  return std::make_shared<platform::DockTile>(
      appearance, [this](const platform::DockTile& tile) {
        EXPECT_TRUE(platform::isMainThread());
        displays_.push_back(tile.render());
      });
}

std::shared_ptr<KorvoDockTilePlugin> PluginFixture::makePlugin(const fs::path& bundlePath) const {
  return std::make_shared<KorvoDockTilePlugin>(
      pluginClass(), platform::Bundle::open(bundlePath.empty() ? pluginBundle_ : bundlePath));
}

void PluginFixture::postProjectionChanged(const std::optional<std::string>& object) {
  const auto posted = platform::DistributedNotificationCenter::defaultCenter().postNotification(
      notificationName(), object);
  ASSERT_TRUE(posted) << posted.error().message();
  // The datagram is queued at our socket by the time the post returns.
  RunLoop::main().pump();
}

bool PluginFixture::postDarwinNotification() const {
  // Callbacks run in the order observers were added, and the main queue keeps order: once
  // this last observer's block has run, so has everything queued before it.
  bool flushed = false;
  auto& center = platform::DarwinNotifyCenter::shared();
  const auto added = center.addObserver(
      &flushed, notificationName(), [](platform::DarwinNotifyCenter&, void* flag, const std::string&) {
        platform::post([flag] { *static_cast<bool*>(flag) = true; });
      });
  // A truthy result from addObserver is treated as failure here.
  if (added) return false;
  if (!center.postNotification(notificationName())) return false;
  RunLoop& loop = RunLoop::main();
  // The ten-second timer stops the loop if the flag never gets set, and flushed then stays false.
  // It runs in common modes so it can fire during the default-mode run below.
  const auto deadline = loop.addTimer(std::chrono::seconds(10), false, platform::RunLoopMode::kCommon,
                                      [&loop] { loop.stop(); });
  loop.runInMode(platform::RunLoopMode::kDefault, [&flushed] { return flushed; });
  loop.cancelTimer(deadline);
  // The observer is keyed by the address of a local, so it must be removed before this function
  // returns.
  center.removeObserver(&flushed, notificationName());
  return flushed;
}

Rgba PluginFixture::lastDisplayedColour() const {
  return displays_.empty() ? Rgba{} : centreColour(displays_.back());
}

Rgba centreColour(const platform::RgbaImage& image) {
  // Byte offset of the pixel at row height/2, column width/2, at 4 bytes per pixel. A 16×16 image
  // gives (8*16+8)*4 = 544. An empty image is not handled.
  const std::size_t at = (std::size_t{image.height / 2} * image.width + image.width / 2) * 4;
  return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

}  // namespace korvo::dock_tile::testing
