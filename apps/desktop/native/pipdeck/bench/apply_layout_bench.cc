// The cost of laying out the card stack while the panel shows (cards eased to
// their places, the panel's spring started), for 1, 5 and 20 cards, against
// one 60 Hz frame: the "frame_percent" counter is the percentage of 16.7 ms
// that one layout takes.
#include <benchmark/benchmark.h>

#include <chrono>

#include "apps/desktop/native/pipdeck/bench/card_stack_stage.h"

namespace korvo::pipdeck {
namespace {

void BM_ApplyLayout(benchmark::State& state) {
  CardStackStage stage(state.range(0), {360, 202.5});
  auto& host = *stage.host;
  const auto layout = host.presentationLayouts.at("S");
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    host.applyLayout(layout, true);
    benchmark::DoNotOptimize(host.basePresentationFrames);
  }
  reportFramePercent(state, start);
}
BENCHMARK(BM_ApplyLayout)->Arg(1)->Arg(5)->Arg(20);

}  // namespace
}  // namespace korvo::pipdeck

BENCHMARK_MAIN();
