// The cost of the motion that runs every frame while the stack moves, for 1
// to 20 cards, against one 60 Hz frame: one tick of the card snap (every
// card sampled and moved, settling checked) and one step of a drag (the
// trailing cards advanced and placed, the panel moved). The "frame_percent"
// counter is the percentage of 16.7 ms that one tick or step takes. A tick
// is timed through the loop that fires it; BM_LoopFrame, the same frame with
// a timer that does nothing, is the reference that shows the loop's share.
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

// A host on a manual loop showing `count` cards at the bottom-right corner
// of a large owner window.
struct Stage {
  explicit Stage(std::int64_t count) {
    auto bitmap = std::make_shared<platform::RgbaImage>();
    bitmap->width = 16;
    bitmap->height = 9;
    bitmap->pixels.assign(16 * 9 * 4, 0x80);
    const auto image = platform::Image::withBitmap(bitmap);
    owner->orderFront();
    host->ensurePanel();
    for (std::int64_t i = 0; i < count; ++i) {
      const std::string id = "p" + std::to_string(i);
      auto card = KorvoHostedBitmapAttachment::initWithParentLayer(*host->contentView->layer(),
                                                                   {0, 0, 200, 112.5}, image, {1920, 1080});
      card->presentationID = id;
      card->providerID = "browser-use";
      card->sessionID = "S";
      card->presentationActive = true;
      card->displaySize = {200, 112.5};
      const std::string key = *KorvoRemoteHostedPIPHost::presentationKeyForProviderID("browser-use", id);
      host->attachments[key] = card;
      host->presentationOrder.push_back(key);
    }
    host->updatePresentationLayoutForSessionID("S", owner->contentView(), {0, 0, 1400, 880}, 1, true, false);
    manual.advance(platform::fromSeconds(1));
  }
  ~Stage() { host.reset(); }

  platform::ManualLoop manual;
  std::shared_ptr<KorvoRemoteHostedPIPHost> host = KorvoRemoteHostedPIPHost::create(manual.loop);
  std::shared_ptr<platform::Window> owner = std::make_shared<platform::Window>(
      platform::Rect(0, 0, 1400, 880), 0, platform::BackingStoreType::kBuffered, false);
};

void reportFramePercent(benchmark::State& state, std::chrono::steady_clock::time_point start) {
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  state.counters["frame_percent"] = 100 * elapsed.count() / static_cast<double>(state.iterations()) / kFrameSeconds;
}

// One firing of the snap timer, always a third of a second into the flight so
// that the snap never ends.
void BM_SnapTick(benchmark::State& state) {
  Stage stage(state.range(0));
  auto& host = *stage.host;
  host.beginDraggingPanel();
  host.movePanelToFrame(host.panel->frame().offsetBy(-900, 500), host.now(), true);
  host.finishDraggingPanelWithVelocity({800, -600}, host.presentationOrder.back());
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    host.snapStartedTimestamp = host.now() - 0.3;
    stage.manual.advance(platform::fromSeconds(kFrameSeconds));
    benchmark::DoNotOptimize(host.presentationSnapActive);
  }
  reportFramePercent(state, start);
  if (!host.presentationSnapActive) state.SkipWithError("the snap ended");
}
BENCHMARK(BM_SnapTick)->Arg(1)->Arg(5)->Arg(10)->Arg(20);

void BM_LoopFrame(benchmark::State& state) {
  Stage stage(1);
  stage.manual.loop.addTimer(platform::fromSeconds(kFrameSeconds), true, platform::RunLoopMode::kCommon, [] {});
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) stage.manual.advance(platform::fromSeconds(kFrameSeconds));
  reportFramePercent(state, start);
}
BENCHMARK(BM_LoopFrame);

// One drag event's worth of motion: the chain advanced by the panel's move,
// the cards given their offsets, the panel moved.
void BM_FollowerStep(benchmark::State& state) {
  Stage stage(state.range(0));
  auto& host = *stage.host;
  host.beginDraggingPanel();
  double t = host.now();
  double dx = 7;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    t += kFrameSeconds;
    dx = -dx;
    host.movePanelToFrame(host.panel->frame().offsetBy(dx, 3), t, true);
    benchmark::DoNotOptimize(host.followerMotion.offsets());
  }
  reportFramePercent(state, start);
}
BENCHMARK(BM_FollowerStep)->Arg(1)->Arg(5)->Arg(10)->Arg(20);

}  // namespace
}  // namespace korvo::pipdeck

BENCHMARK_MAIN();
