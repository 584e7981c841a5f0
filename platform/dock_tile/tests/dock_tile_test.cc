// What a tile shows for the images a plug-in hands its view, and which appearance changes
// reach the view.
#include "platform/dock_tile/dock_tile.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvo::platform {
namespace {

using Rgba = std::array<std::uint8_t, 4>;
constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 128};
constexpr Rgba kWhite{255, 255, 255, 255};

// An image of `width` x `height` whose four quadrants have the four colours, clockwise
// from the top-left.
std::shared_ptr<const RgbaImage> quadrants(std::uint32_t width, std::uint32_t height,
                                           const std::array<Rgba, 4>& colours) {
  auto image = std::make_shared<RgbaImage>(RgbaImage{width, height, {}});
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const bool right = x >= width / 2;
      const bool bottom = y >= height / 2;
      const Rgba& colour = colours[bottom ? (right ? 2 : 3) : (right ? 1 : 0)];
      image->pixels.insert(image->pixels.end(), colour.begin(), colour.end());
    }
  }
  return image;
}

Rgba pixelAt(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = (std::size_t{y} * image.width + x) * 4;
  return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

struct Probe {
  std::uint32_t x;
  std::uint32_t y;
  Rgba expected;
};

TEST(DockTileRenderTest, ImageIsFittedCentredAndLetterboxed) {
  const std::array<Rgba, 4> colours{kRed, kGreen, kBlue, kWhite};
  struct Case {
    std::string name;
    std::uint32_t width;
    std::uint32_t height;
    ImageScaling scaling;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"small image enlarged", 2, 2, ImageScaling::kProportionallyUpOrDown,
       {{0, 0, kRed}, {63, 63, kRed}, {64, 0, kGreen}, {127, 127, kBlue}, {0, 127, kWhite}}},
      {"small image kept small", 64, 64, ImageScaling::kProportionallyDown,
       {{31, 31, kClear}, {32, 32, kRed}, {95, 32, kGreen}, {95, 95, kBlue}, {96, 96, kClear}}},
      {"large image shrunk either way", 512, 512, ImageScaling::kProportionallyDown,
       {{0, 0, kRed}, {127, 0, kGreen}, {127, 127, kBlue}, {0, 127, kWhite}}},
      {"wide image letterboxed", 256, 128, ImageScaling::kProportionallyUpOrDown,
       {{64, 0, kClear}, {64, 31, kClear}, {0, 32, kRed}, {127, 32, kGreen}, {127, 95, kBlue},
        {0, 95, kWhite}, {64, 96, kClear}, {64, 127, kClear}}},
      {"tall image pillarboxed", 64, 256, ImageScaling::kProportionallyUpOrDown,
       {{47, 64, kClear}, {48, 0, kRed}, {79, 0, kGreen}, {79, 127, kBlue}, {80, 64, kClear}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DockTile tile(Appearance::aqua(), {});
    auto view = std::make_shared<ImageView>(PixelRect{0, 0, DockTile::kSize, DockTile::kSize});
    view->setImageScaling(c.scaling);
    view->setImage(quadrants(c.width, c.height, colours));
    tile.setContentView(view);
    const RgbaImage shown = tile.render();
    ASSERT_EQ(shown.width, 128u);
    ASSERT_EQ(shown.height, 128u);
    for (const Probe& probe : c.probes) {
      EXPECT_EQ(pixelAt(shown, probe.x, probe.y), probe.expected) << probe.x << "," << probe.y;
    }
  }
}

TEST(DockTileRenderTest, EmptyTileIsTransparent) {
  DockTile tile(Appearance::aqua(), {});
  tile.setContentView(std::make_shared<ImageView>(PixelRect{0, 0, 128, 128}));
  const RgbaImage shown = tile.render();
  EXPECT_EQ(pixelAt(shown, 64, 64), kClear);
  EXPECT_EQ(pixelAt(shown, 0, 127), kClear);
}

class CountingView : public ImageView {
 public:
  using ImageView::ImageView;
  void viewDidChangeEffectiveAppearance() override { seen.push_back(effectiveAppearance().name()); }
  std::vector<std::string> seen;
};

TEST(DockTileAppearanceTest, OnlyRealChangesReachTheShownView) {
  DockTile tile(Appearance::darkAqua(), {});
  auto shown = std::make_shared<CountingView>(PixelRect{0, 0, 128, 128});
  auto removed = std::make_shared<CountingView>(PixelRect{0, 0, 128, 128});
  EXPECT_EQ(shown->effectiveAppearance(), Appearance::aqua());

  tile.setContentView(removed);
  tile.setContentView(shown);
  EXPECT_EQ(shown->effectiveAppearance(), Appearance::darkAqua());
  tile.setAppearance(Appearance::darkAqua());
  tile.setAppearance(Appearance::aqua());
  tile.setAppearance(Appearance::aqua());
  tile.setAppearance(Appearance("highContrast"));

  EXPECT_EQ(shown->seen, (std::vector<std::string>{"aqua", "highContrast"}));
  EXPECT_EQ(removed->seen, std::vector<std::string>{});
  EXPECT_EQ(removed->effectiveAppearance(), Appearance::darkAqua());
}

TEST(DockTileAppearanceTest, BestMatchIsTheFirstListedNameItIs) {
  const auto bestMatch = [](const Appearance& appearance) {
    return appearance.bestMatchFromAppearancesWithNames({kAppearanceNameDarkAqua, kAppearanceNameAqua});
  };
  EXPECT_EQ(bestMatch(Appearance::darkAqua()), kAppearanceNameDarkAqua);
  EXPECT_EQ(bestMatch(Appearance::aqua()), kAppearanceNameAqua);
  EXPECT_EQ(bestMatch(Appearance("highContrast")), std::nullopt);
}

TEST(DockTileDisplayTest, DisplayReachesTheDockWithTheTile) {
  std::vector<const DockTile*> displayed;
  DockTile tile(Appearance::aqua(), [&](const DockTile& shown) { displayed.push_back(&shown); });
  tile.display();
  tile.display();
  EXPECT_EQ(displayed, (std::vector<const DockTile*>{&tile, &tile}));
}

}  // namespace
}  // namespace korvo::platform
