// What upsertBitmapPresentation costs beyond decoding its picture: the
// argument checks with the copy of the bytes, the decode within the card
// limits, and the card's refresh or creation with the stack laid out on a
// shown panel, against decoding the same bytes alone, timed side by side in
// the same iterations. "ratio" is the upsert's time over the decode's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "apps/desktop/native/pipdeck/pipdeck_state.h"
#include "platform/image/image_decoder.h"
#include "platform/image/png_codec.h"
#include "platform/image/testing/test_pictures.h"
#include "platform/runloop/testing/manual_loop.h"
#include "platform/window_server/window.h"

namespace korvo::pipdeck {
namespace {

using Clock = std::chrono::steady_clock;

// The enum values are the benchmark's first two range arguments: kJpeg is 1, so the "jpeg"
// argument name reads 1 for JPEG; kCreate is 1 under "create".
enum Format : std::int64_t { kPng, kJpeg };
enum Path : std::int64_t { kRefresh, kCreate };

// A screenshot-like picture: smooth bands with hard edges every 64 pixels.
std::vector<std::uint8_t> picture(Format format, std::uint32_t width, std::uint32_t height) {
  // JPEG bytes come from the test helper. PNG bytes are drawn and encoded below.
  if (format == kJpeg) return platform::testing::encodeJpeg({.width = width, .height = height});
  platform::RgbaImage image{width, height, {}};
  // Four bytes per pixel (RGBA), sized in size_t so the product is not computed in 32 bits.
  image.pixels.resize(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* pixel = &image.pixels[(std::size_t{y} * width + x) * 4];
      // Every 64th column and row is a dark line; elsewhere red rises with x and green with y, one
      // step per 16 pixels, e.g. x=100 gives 6.
      const bool edge = x % 64 == 0 || y % 64 == 0;
      pixel[0] = edge ? 20 : static_cast<std::uint8_t>(x / 16);
      pixel[1] = edge ? 20 : static_cast<std::uint8_t>(y / 16);
      pixel[2] = 200;
      pixel[3] = 255;
    }
  }
  return *platform::encodePng(image);
}

void BM_UpsertBitmapPresentation(benchmark::State& state) {
  const auto format = static_cast<Format>(state.range(0));
  const auto path = static_cast<Path>(state.range(1));
  const auto width = static_cast<std::uint32_t>(state.range(2));
  const auto height = static_cast<std::uint32_t>(state.range(3));
  // Encoded once, outside the timed loop, so only decoding and upserting are measured.
  const std::vector<std::uint8_t> bytes = picture(format, width, height);

  platform::ManualLoop manual;
  PipdeckState pipdeck({}, {}, manual.loop);
  // The provider named in the arguments is started before any upsert.
  pipdeck.startProvider("korvo-browser-use-presentation-provider");
  // A 1400 x 880 owner window brought to the front gives the layout below a shown panel to lay the
  // stack out on.
  auto owner = std::make_shared<platform::Window>(platform::Rect(0, 0, 1400, 880), 0,
                                                  platform::BackingStoreType::kBuffered, false);
  owner->orderFront();
  const BitmapPresentationArguments arguments{"korvo-browser-use-presentation-provider", "screenshot", "S", "t",
                                              bytes, 0};
  // This first upsert makes the card, so kRefresh iterations find it and refresh it.
  pipdeck.upsertBitmapPresentation(*acceptBitmapPresentation(arguments));
  PresentationLayoutUpdate layout;
  layout.sessionID = "S";
  const std::uint64_t handle = owner->contentView()->nativeHandle();
  // The owner view's 64-bit handle is copied byte for byte into the layout's handle field.
  std::memcpy(layout.ownerNativeHandle.data(), &handle, sizeof handle);
  layout.viewport = {0, 0, 1400, 880};
  layout.zoomFactor = 1;
  layout.visible = true;
  pipdeck.updatePresentationLayout(layout);

  Clock::duration decoding{}, upserting{};
  for (auto _ : state) {
    // The removal happens before decodeStart is read, so it is in neither timing; each kCreate
    // upsert then makes the card anew.
    if (path == kCreate) pipdeck.removeBitmapPresentation("screenshot");
    const auto decodeStart = Clock::now();
    benchmark::DoNotOptimize(platform::decodeImage(bytes));
    const auto upsertStart = Clock::now();
    // acceptBitmapPresentation runs inside the upsert span, so the argument checks and byte copy
    // count against the upsert.
    const bool shown = pipdeck.upsertBitmapPresentation(*acceptBitmapPresentation(arguments));
    const auto upsertEnd = Clock::now();
    if (!shown) state.SkipWithError("the upsert was refused");
    decoding += upsertStart - decodeStart;
    upserting += upsertEnd - upsertStart;
  }
  // Per-iteration averages in milliseconds. The ratio uses the totals, e.g. 30 ms upserting
  // against 12 ms decoding gives 2.5.
  const double iterations = static_cast<double>(state.iterations());
  state.counters["decode_ms"] = std::chrono::duration<double, std::milli>(decoding).count() / iterations;
  state.counters["upsert_ms"] = std::chrono::duration<double, std::milli>(upserting).count() / iterations;
  state.counters["ratio"] = std::chrono::duration<double>(upserting) / std::chrono::duration<double>(decoding);
  state.counters["bytes"] = static_cast<double>(bytes.size());
  pipdeck.stopHost();
}

// Two formats, two paths and two sizes: eight runs.
void Pictures(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"jpeg", "create", "width", "height"});
  for (const Format format : {kPng, kJpeg}) {
    for (const Path path : {kRefresh, kCreate}) {
      benchmark->Args({format, path, 1280, 800});
      benchmark->Args({format, path, 3840, 2160});
    }
  }
}
BENCHMARK(BM_UpsertBitmapPresentation)->Apply(Pictures)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvo::pipdeck

BENCHMARK_MAIN();
