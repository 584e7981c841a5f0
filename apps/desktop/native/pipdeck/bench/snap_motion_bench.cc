// The cost of the motion that runs every frame while the stack moves, for 1
// to 20 cards, against one 60 Hz frame: one tick of the card snap (every
// card sampled and moved, settling checked) and one step of a drag (the
// trailing cards advanced and placed, the panel moved). The "frame_percent"
// counter is the percentage of 16.7 ms that one tick or step takes. A tick
// is timed through the loop that fires it; BM_LoopFrame, the same frame with
// a timer that does nothing, is the reference that shows the loop's share.
#include <benchmark/benchmark.h>

#include <chrono>

#include "apps/desktop/native/pipdeck/bench/card_stack_stage.h"

namespace korvo::pipdeck {
namespace {

// Cards of 200 x 112.5 pt.
struct Stage : CardStackStage {
  explicit Stage(std::int64_t count) : CardStackStage(count, {200, 112.5}) {}
};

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
