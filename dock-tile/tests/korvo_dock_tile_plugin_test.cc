// The plug-in in one process with a tile the test owns: which icon file it draws, what it
// keeps when the record or the files are wrong, which notifications it follows and when
// it stops.
#include "dock-tile/korvo_dock_tile_plugin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>

#include "dock-tile/tests/plugin_fixture.h"
#include "platform/image/image_decoder.h"

namespace korvo::dock_tile {
namespace {

namespace fs = std::filesystem;
using platform::Appearance;
using testing::PluginFixture;
using testing::Rgba;

// One colour per icon file, so the centre colour of the drawn tile tells which file was chosen.
constexpr Rgba kDark{20, 30, 90, 255};
constexpr Rgba kLight{250, 220, 60, 255};
constexpr Rgba kSepia{150, 100, 50, 255};

// iconId is pasted in raw, so a caller can pass a quoted string, a bare number or null. For
// example, record("pinned", "manual", "dark") gives
// {"iconId":"classic","appearance":"pinned","themeMode":"manual","effectiveAppearance":"dark"}.
std::string record(std::string_view appearance, std::string_view themeMode, std::string_view effective,
                   std::string_view iconId = "\"classic\"") {
  return "{\"iconId\":" + std::string(iconId) + ",\"appearance\":\"" + std::string(appearance) +
         "\",\"themeMode\":\"" + std::string(themeMode) + "\",\"effectiveAppearance\":\"" +
         std::string(effective) + "\"}";
}

// Each word the cases use, dark, light or sepia, maps to its own colour.
void writeClassicIcons(const PluginFixture& fixture) {
  fixture.writeIcon("classic-dark", kDark);
  fixture.writeIcon("classic-light", kLight);
  fixture.writeIcon("classic-sepia", kSepia);
}

// Keeps the tile alive: the plug-in holds it only weakly, so dropping it would stop all drawing.
struct Shown {
  std::shared_ptr<platform::DockTile> tile;
  std::shared_ptr<KorvoDockTilePlugin> plugin;
};

// The classic icons and the record `json` stored, then a plug-in given a tile in the Dock's
// appearance `dock`.
Shown showClassic(PluginFixture& fixture, const std::string& json, const Appearance& dock) {
  writeClassicIcons(fixture);
  fixture.storeProjection(json);
  // The record is stored before the plug-in gets its tile, so the first refresh inside setDockTile
  // already reads it.
  Shown shown{fixture.makeTile(dock), fixture.makePlugin()};
  shown.plugin->setDockTile(shown.tile);
  return shown;
}

TEST(DockTilePluginDrawingTest, AppearanceWordSelectsTheIconFile) {
  struct Case {
    std::string name;
    std::string json;
    Appearance dock;
    Rgba drawn;
  };
  // Only "follow-app" with "auto", matched exactly, consults the Dock; every other pairing draws
  // the stored effectiveAppearance word.
  const Case cases[] = {
      {"follows a dark Dock", record("follow-app", "auto", "light"), Appearance::darkAqua(), kDark},
      {"follows a light Dock", record("follow-app", "auto", "dark"), Appearance::aqua(), kLight},
      {"another Dock look counts as light", record("follow-app", "auto", "dark"), Appearance("highContrast"),
       kLight},
      {"other theme mode uses the stored word", record("follow-app", "manual", "light"),
       Appearance::darkAqua(), kLight},
      {"words are case-sensitive", record("Follow-App", "auto", "light"), Appearance::darkAqua(), kLight},
      {"theme mode is case-sensitive", record("follow-app", "Auto", "light"), Appearance::darkAqua(), kLight},
      {"any stored word names a file", record("pinned", "auto", "sepia"), Appearance::darkAqua(), kSepia},
      {"first of repeated members counts",
       R"({"iconId":"classic","appearance":"pinned","themeMode":"manual",)"
       R"("effectiveAppearance":"sepia","effectiveAppearance":"dark"})",
       Appearance::darkAqua(), kSepia},
      {"other members are ignored",
       R"({"extra":{"nested":[1,2]},"iconId":"classic","appearance":"follow-app","themeMode":"auto",)"
       R"("effectiveAppearance":"light","themeMode2":7})",
       Appearance::darkAqua(), kDark},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture per case, so each starts with an empty display log and its own files.
    PluginFixture fixture;
    const Shown shown = showClassic(fixture, c.json, c.dock);
    // Exactly one display: setDockTile draws once and nothing else triggers a refresh.
    ASSERT_EQ(fixture.displays().size(), 1u);
    EXPECT_EQ(fixture.lastDisplayedColour(), c.drawn);
  }
}

// The icons are found from the path the bundle was loaded by, however it is written.
TEST(DockTilePluginDrawingTest, BundlePathWithDotsStillFindsTheIcons) {
  PluginFixture fixture;
  writeClassicIcons(fixture);
  fixture.storeProjection(record("pinned", "manual", "dark"));
  const fs::path bundle = fixture.pluginBundle();
  // These three spellings all normalise lexically to the bundle itself. The first normalises to a
  // path with a trailing separator, which applicationContents drops before climbing.
  for (const fs::path& path : {bundle / ".", bundle / ".." / bundle.filename(),
                               bundle.parent_path() / "." / bundle.filename()}) {
    SCOPED_TRACE(path);
    const std::size_t before = fixture.displays().size();
    // A new plug-in and tile for each spelling; the fixture's display log keeps growing, hence the
    // count taken before.
    fixture.makePlugin(path)->setDockTile(fixture.makeTile(Appearance::aqua()));
    ASSERT_EQ(fixture.displays().size(), before + 1);
    EXPECT_EQ(fixture.lastDisplayedColour(), kDark);
  }
}

// Icons come at most 1024 pixels square; a larger picture, or a file past 8 MB, is not
// decoded even though the image library itself would take it.
TEST(DockTilePluginDrawingTest, IconsPastTheTileLimitsKeepThePreviousImage) {
  PluginFixture fixture;
  writeClassicIcons(fixture);
  // Sides of 1024 and 1025 pixels straddle the plug-in's 1024-pixel limit.
  fixture.writeIcon("largest-dark", kSepia, 1024);
  fixture.writeIcon("wider-dark", kSepia, 1025);
  std::string padded;
  {
    std::ifstream in(fixture.iconFolder() / "classic-light.png", std::ios::binary);
    padded.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Pads a valid PNG with zero bytes to one byte past 8 MB (8 << 20 = 8,388,608), so only the
  // file-size rule can refuse it.
  padded.resize((std::size_t{8} << 20) + 1, '\0');
  std::ofstream(fixture.iconFolder() / "padded-dark.png", std::ios::binary) << padded;
  // Decoded without the plug-in's limits, both files succeed, so a refusal later on comes from
  // those limits rather than from a broken file.
  for (const char* name : {"wider-dark.png", "padded-dark.png"}) {
    ASSERT_TRUE(std::holds_alternative<platform::RgbaImage>(
        platform::decodeImageFile(fixture.iconFolder() / name)))
        << name;
  }

  auto tile = fixture.makeTile(Appearance::aqua());
  auto plugin = fixture.makePlugin();
  // Stored after the plug-in is made but before setDockTile, which reads it at that moment.
  fixture.storeProjection(record("pinned", "manual", "dark"));
  plugin->setDockTile(tile);
  for (const char* iconId : {"\"wider\"", "\"padded\""}) {
    SCOPED_TRACE(iconId);
    fixture.storeProjection(record("pinned", "manual", "dark", iconId));
    fixture.postProjectionChanged(fixture.applicationId());
    // Still only the first draw: each refused icon leaves the tile untouched.
    EXPECT_EQ(fixture.displays().size(), 1u);
  }
  fixture.storeProjection(record("pinned", "manual", "dark", "\"largest\""));
  fixture.postProjectionChanged(fixture.applicationId());
  ASSERT_EQ(fixture.displays().size(), 2u);
  // A picture exactly at the limit is accepted and drawn.
  EXPECT_EQ(fixture.lastDisplayedColour(), kSepia);
}

TEST(DockTilePluginDrawingTest, FollowsTheDockAppearanceWithoutANotification) {
  PluginFixture fixture;
  auto [tile, plugin] = showClassic(fixture, record("follow-app", "auto", "light"), Appearance::darkAqua());
  EXPECT_EQ(fixture.lastDisplayedColour(), kDark);

  // The new appearance reaches the view, whose callback refreshes; no notification is posted.
  tile->setAppearance(Appearance::aqua());
  ASSERT_EQ(fixture.displays().size(), 2u);
  EXPECT_EQ(fixture.lastDisplayedColour(), kLight);
  tile->setAppearance(Appearance::darkAqua());
  ASSERT_EQ(fixture.displays().size(), 3u);
  EXPECT_EQ(fixture.lastDisplayedColour(), kDark);
}

// Each case stores something that must not draw, announces it, and checks that the tile
// kept its image; then a good record proves that the next announcement still draws.
TEST(DockTilePluginDrawingTest, AnythingWrongKeepsThePreviousImage) {
  PluginFixture fixture;
  writeClassicIcons(fixture);
  // Files a path built from an unchecked part would reach.
  fixture.writeIcon("7-dark", kSepia);
  fixture.writeIcon("-dark", kSepia);
  fixture.writeIcon("classic-", kSepia);
  // Makes the traversal word resolvable: classic-sub/../../application-icons/classic-dark.png
  // names a file that exists.
  fs::create_directories(fixture.iconFolder() / "classic-sub");
  // A PNG signature followed by junk, and below it an empty file; both reach the decoder and fail
  // there.
  std::ofstream(fixture.iconFolder() / "garbage-dark.png") << "\x89PNG\r\n\x1a\n not really";
  std::ofstream(fixture.iconFolder() / "empty-dark.png");

  struct Case {
    std::string name;
    std::optional<std::string> json;  // nothing: the record is removed
  };
  const Case cases[] = {
      {"record removed", std::nullopt},
      {"not JSON", "classic-dark"},
      {"top level not an object", std::string("[").append(record("pinned", "manual", "dark")).append("]")},
      {"member missing", R"({"iconId":"classic","appearance":"pinned","themeMode":"manual"})"},
      {"icon id a number", record("pinned", "manual", "dark", "7")},
      {"member null", record("pinned", "manual", "dark", "null")},
      {"empty icon id", record("pinned", "manual", "dark", "\"\"")},
      {"empty word", record("pinned", "manual", "")},
      {"icon id leaves the folder", record("pinned", "manual", "dark", "\"../application-icons/classic\"")},
      {"word leaves the folder", record("pinned", "manual", "sub/../../application-icons/classic-dark")},
      {"NUL in icon id", record("pinned", "manual", "dark", "\"classic-dark.png\\u0000\"")},
      {"NUL in word", record("pinned", "manual", "dark.png\\u0000")},
      {"icon file missing", record("pinned", "manual", "dark", "\"missing\"")},
      {"icon file not an image", record("pinned", "manual", "dark", "\"garbage\"")},
      {"icon file empty", record("pinned", "manual", "dark", "\"empty\"")},
  };

  auto tile = fixture.makeTile(Appearance::aqua());
  auto plugin = fixture.makePlugin();
  fixture.storeProjection(record("pinned", "manual", "dark"));
  plugin->setDockTile(tile);
  ASSERT_EQ(fixture.displays().size(), 1u);
  // Good records alternate between dark and light, so every good draw visibly changes the tile.
  bool lastGoodWasDark = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = fixture.displays().size();
    if (c.json) {
      fixture.storeProjection(*c.json);
    } else {
      fixture.removeProjection();
    }
    fixture.postProjectionChanged(fixture.applicationId());
    EXPECT_EQ(fixture.displays().size(), before);
    // The rendered tile still shows the last good colour, not just an unchanged display count.
    EXPECT_EQ(testing::centreColour(tile->render()), lastGoodWasDark ? kDark : kLight);

    lastGoodWasDark = !lastGoodWasDark;
    // Flipping the word proves that the plug-in still observes and draws after a refused record.
    fixture.storeProjection(record("pinned", "manual", lastGoodWasDark ? "dark" : "light"));
    fixture.postProjectionChanged(fixture.applicationId());
    EXPECT_EQ(fixture.displays().size(), before + 1);
    EXPECT_EQ(fixture.lastDisplayedColour(), lastGoodWasDark ? kDark : kLight);
  }
}

TEST(DockTilePluginNotificationTest, RedrawsForItsHostOrNoObjectAndIgnoresOthers) {
  PluginFixture fixture;
  // The host id is compared exactly, with no trimming or case folding.
  auto [tile, plugin] = showClassic(fixture, record("pinned", "manual", "dark"), Appearance::aqua());
  ASSERT_EQ(fixture.displays().size(), 1u);
  fixture.storeProjection(record("pinned", "manual", "light"));

  // Another application's id, and the right id with a trailing space, both fail the comparison.
  fixture.postProjectionChanged(std::string("com.korvo.other"));
  fixture.postProjectionChanged(fixture.applicationId() + " ");
  EXPECT_EQ(fixture.displays().size(), 1u);
  EXPECT_EQ(fixture.lastDisplayedColour(), kDark);

  // Having no object at all passes the filter.
  fixture.postProjectionChanged(std::nullopt);
  ASSERT_EQ(fixture.displays().size(), 2u);
  EXPECT_EQ(fixture.lastDisplayedColour(), kLight);
  fixture.postProjectionChanged(fixture.applicationId());
  // Without a colour check, this only confirms that the exact host id redraws.
  EXPECT_EQ(fixture.displays().size(), 3u);
}

TEST(DockTilePluginNotificationTest, DarwinNotificationRedrawsOnTheMainThread) {
  PluginFixture fixture;
  auto [tile, plugin] = showClassic(fixture, record("pinned", "manual", "dark"), Appearance::aqua());
  fixture.storeProjection(record("pinned", "manual", "sepia"));

  // The redraw arrives through the block that applicationIconProjectionDidChange posts to the main
  // queue.
  ASSERT_TRUE(fixture.postDarwinNotification());
  ASSERT_EQ(fixture.displays().size(), 2u);
  EXPECT_EQ(fixture.lastDisplayedColour(), kSepia);
}

TEST(DockTilePluginLifecycleTest, ObservesOnceAcrossTilesAndStopsWhenTheTileGoes) {
  PluginFixture fixture;
  writeClassicIcons(fixture);
  fixture.storeProjection(record("follow-app", "auto", "light"));
  auto first = fixture.makeTile(Appearance::aqua());
  auto second = fixture.makeTile(Appearance::darkAqua());
  auto plugin = fixture.makePlugin();
  plugin->setDockTile(first);
  // The second tile replaces the first; its darkAqua appearance selects the dark file.
  plugin->setDockTile(second);
  ASSERT_EQ(fixture.displays().size(), 2u);
  EXPECT_EQ(fixture.lastDisplayedColour(), kDark);

  // One redraw, not two, shows the observers were registered only once across both tiles.
  fixture.postProjectionChanged(fixture.applicationId());
  EXPECT_EQ(fixture.displays().size(), 3u) << "one redraw per notification";

  // Clearing the tile stops both observers and drops the view, so neither the notification nor the
  // old tile's appearance change draws.
  plugin->setDockTile(nullptr);
  fixture.postProjectionChanged(fixture.applicationId());
  second->setAppearance(Appearance::aqua());
  EXPECT_EQ(fixture.displays().size(), 3u);

  // Coming back registers again, because stop cleared both fields, and it draws light now that the
  // second tile is aqua.
  plugin->setDockTile(second);
  ASSERT_EQ(fixture.displays().size(), 4u);
  EXPECT_EQ(fixture.lastDisplayedColour(), kLight);
  fixture.postProjectionChanged(fixture.applicationId());
  EXPECT_EQ(fixture.displays().size(), 5u) << "observing again after the tile came back";
}

TEST(DockTilePluginLifecycleTest, ReleasedPluginNoLongerObserves) {
  PluginFixture fixture;
  auto [tile, plugin] = showClassic(fixture, record("pinned", "manual", "dark"), Appearance::aqua());
  // Dropping the only strong reference runs the destructor, which stops observing; the view's weak
  // capture then locks to nothing.
  plugin.reset();

  fixture.postProjectionChanged(fixture.applicationId());
  ASSERT_TRUE(fixture.postDarwinNotification());
  tile->setAppearance(Appearance::darkAqua());
  EXPECT_EQ(fixture.displays().size(), 1u);
}

TEST(DockTilePluginLifecycleTest, InfoKeysMissingOrNotStringsTurnObservationOff) {
  struct Case {
    std::string name;
    std::string entries;
    std::size_t drawnAtStart;
  };
  // Info.plist fragments; each case leaves out or mistypes exactly one key.
  const std::string host = "<key>KorvoHostApplicationIdentifier</key><string>{id}</string>";
  const std::string notification =
      "<key>KorvoApplicationIconProjectionNotification</key><string>{name}</string>";
  // Without the notification key only observation is lost, so the first draw still happens;
  // without the host key readProjection also fails, so nothing is ever drawn.
  const Case cases[] = {
      {"no notification key", host, 1},
      {"notification key not a string",
       host + "<key>KorvoApplicationIconProjectionNotification</key><array><string>{name}</string></array>",
       1},
      {"no host key", notification, 0},
      {"host key not a string",
       "<key>KorvoHostApplicationIdentifier</key><integer>1</integer>" + notification, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PluginFixture fixture(c.entries);
    auto [tile, plugin] = showClassic(fixture, record("pinned", "manual", "dark"), Appearance::aqua());
    EXPECT_EQ(fixture.displays().size(), c.drawnAtStart);

    fixture.postProjectionChanged(fixture.applicationId());
    ASSERT_TRUE(fixture.postDarwinNotification());
    // Neither kind of notification draws, because startObservingProjectionChanges returned before
    // registering anything.
    EXPECT_EQ(fixture.displays().size(), c.drawnAtStart);
  }
}

}  // namespace
}  // namespace korvo::dock_tile
