// The cost of laying out the card stack while the panel shows (cards eased to
// their places, the panel's spring started), for 1, 5 and 20 cards, against
// one 60 Hz frame: the "frame_percent" counter is the percentage of 16.7 ms
// that one layout takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "apps/desktop/native/pipdeck/korvo_hosted_bitmap_attachment.h"
#include "apps/desktop/native/pipdeck/korvo_pip_content_view.h"
#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_host.h"
#include "platform/runloop/testing/manual_loop.h"
#include "platform/window_server/window.h"

namespace korvo::pipdeck {
namespace {

constexpr double kFrameSeconds = 1.0 / 60;

std::shared_ptr<const platform::Image> picture() {
  auto bitmap = std::make_shared<platform::RgbaImage>();
  bitmap->width = 16;
  bitmap->height = 9;
  bitmap->pixels.assign(16 * 9 * 4, 0x80);
  return platform::Image::withBitmap(bitmap);
}

void BM_ApplyLayout(benchmark::State& state) {
  platform::ManualLoop manual;
  auto host = KorvoRemoteHostedPIPHost::create(manual.loop);
  auto owner = std::make_shared<platform::Window>(platform::Rect(0, 0, 1400, 880), 0,
                                                  platform::BackingStoreType::kBuffered, false);
  owner->orderFront();
  host->ensurePanel();
  const auto image = picture();
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    const std::string id = "p" + std::to_string(i);
    auto card = KorvoHostedBitmapAttachment::initWithParentLayer(*host->contentView->layer(),
                                                                 {0, 0, 360, 202.5}, image, {1920, 1080});
    card->presentationID = id;
    card->providerID = "browser-use";
    card->sessionID = "S";
    card->presentationActive = true;
    card->displaySize = {360, 202.5};
    const std::string key = *KorvoRemoteHostedPIPHost::presentationKeyForProviderID("browser-use", id);
    host->attachments[key] = card;
    host->presentationOrder.push_back(key);
  }
  host->updatePresentationLayoutForSessionID("S", owner->contentView(), {0, 0, 1400, 880}, 1, true, false);
  const auto layout = host->presentationLayouts.at("S");
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    host->applyLayout(layout, true);
    benchmark::DoNotOptimize(host->basePresentationFrames);
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  state.counters["frame_percent"] =
      100 * elapsed.count() / static_cast<double>(state.iterations()) / kFrameSeconds;
  host.reset();
}
BENCHMARK(BM_ApplyLayout)->Arg(1)->Arg(5)->Arg(20);

}  // namespace
}  // namespace korvo::pipdeck

BENCHMARK_MAIN();
