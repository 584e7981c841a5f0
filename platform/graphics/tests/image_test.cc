/*
 * Checks both kinds of image: bitmap images need a well-formed bitmap and take its pixel size, and
 * document images keep their bytes with no bitmap and zero size. Also checks that the recording
 * graphics context keeps fills, image draws and strokes in call order with the arguments they were
 * given, so view tests can read drawing back.
 */
#include "platform/graphics/image.h"

#include <gtest/gtest.h>

#include <variant>

#include "platform/geometry/testing/geometry_printing.h"
#include "platform/graphics/testing/recording_graphics_context.h"

namespace korvo::platform {
namespace {

// Builds a bitmap whose byte count can disagree with its dimensions, so tests can make both
// well-formed and malformed ones.
std::shared_ptr<const RgbaImage> bitmapOf(std::uint32_t width, std::uint32_t height,
                                          std::size_t bytes) {
  auto bitmap = std::make_shared<RgbaImage>();
  bitmap->width = width;
  bitmap->height = height;
  bitmap->pixels.assign(bytes, 0x7f);
  return bitmap;
}

TEST(Image, BitmapImagesNeedAWellFormedBitmapAndTakeItsPixelSize) {
  const auto image = Image::withBitmap(bitmapOf(3, 2, 24));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->size(), (Size{3, 2}));
  EXPECT_NE(image->bitmap(), nullptr);
  EXPECT_TRUE(image->data().empty());

  EXPECT_EQ(Image::withBitmap(bitmapOf(3, 2, 23)), nullptr);
  // Zero width with zero bytes is rejected as well.
  EXPECT_EQ(Image::withBitmap(bitmapOf(0, 2, 0)), nullptr);
  EXPECT_EQ(Image::withBitmap(nullptr), nullptr);
}

TEST(Image, DocumentImagesKeepTheirBytesAndShowNoBitmap) {
  const std::vector<std::uint8_t> svg = {'<', 's', 'v', 'g', '/', '>'};
  const auto image = Image::withData(svg);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->data(), svg);
  EXPECT_EQ(image->bitmap(), nullptr);
  EXPECT_EQ(image->size(), (Size{}));
  EXPECT_EQ(Image::withData({}), nullptr);
}

TEST(RecordingGraphicsContext, KeepsOperationsInOrderWithTheirArguments) {
  testing::RecordingGraphicsContext context;
  // Any non-empty bytes make a document image; the context draws it without rendering anything.
  const auto image = Image::withData({'x'});
  context.fillPath(Path::roundedRect({0, 0, 28, 28}, 8, 8), Color::white(1));
  context.drawImage(*image, {6, 6, 16, 16}, {}, CompositingOperation::kSourceOver, 1);
  context.strokePath(Path::roundedRect({1, 1, 26, 26}, 7, 7), Color::white(0.6), 1);

  ASSERT_EQ(context.operations().size(), 3u);
  // std::get throws if the operation at this index is another kind, so an order mistake fails
  // loudly.
  const auto& fill = std::get<testing::FillPath>(context.operations()[0]);
  EXPECT_EQ(fill.path, Path::roundedRect({0, 0, 28, 28}, 8, 8));
  const auto& draw = std::get<testing::DrawImage>(context.operations()[1]);
  EXPECT_EQ(draw.into, Rect(6, 6, 16, 16));
  // Compared by bytes, since the recorder keeps its own copy of the image rather than the same
  // pointer.
  EXPECT_EQ(draw.image->data(), image->data());
  const auto& stroke = std::get<testing::StrokePath>(context.operations()[2]);
  EXPECT_EQ(stroke.color, Color::white(0.6));
  EXPECT_EQ(stroke.lineWidth, 1);
}

}  // namespace
}  // namespace korvo::platform
