// What an engine thread spends on one event before it is queued: an error
// event whole, the JSON of onStats by list length, and a frame's JSON and
// byte copy beside one memcpy of the same size into a fresh allocation (its
// floor).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "media-bridge/event_channel.h"
#include "media-bridge/frame_events.h"
#include "media-bridge/json_builder.h"
#include "media-bridge/node_tavro_event_handler.h"
#include "media-bridge/stats_json.h"

namespace tavro::electron {
namespace {

void StatsJson(benchmark::State& state) {
  const auto count = static_cast<std::uint32_t>(state.range(0));
  const std::vector<TavroMediaStats> media(count, TavroMediaStats{1, 3000000000u, 1ULL << 40, 7, 30});
  const std::vector<TavroDataMsgStats> data(count, TavroDataMsgStats{2, 64000, 1ULL << 33});
  const TavroNetworkStats network{1, 2, 3, 4, 5, 6};
  const TavroStats stats{media.data(), count, media.data(), count, data.data(), count,
                         media.data(), count, media.data(), count, data.data(), count, &network};
  for (auto _ : state) {
    JsonBuilder json;
    WriteStats(json, stats);
    benchmark::DoNotOptimize(json.Build());
  }
}
BENCHMARK(StatsJson)->Arg(0)->Arg(10)->Arg(100);

// A channel that takes each payload and frees it, as a delivery would.
class FreeingChannel final : public EventChannel {
 public:
  bool Send(std::unique_ptr<EventPayload>& payload) override {
    payload.reset();
    return true;
  }
  void Release() override {}
};

// One onError from the engine thread to the queue: JSON, payload, lock.
void ErrorEvent(benchmark::State& state) {
  NodeTavroEventHandler handler;
  handler.AddEvent(NodeTavroEventHandler::kCallbackKey, [] { return std::make_unique<FreeingChannel>(); });
  std::int32_t code = 0;
  for (auto _ : state) handler.onError(++code, "engine message");
}
BENCHMARK(ErrorEvent);

struct I420 {
  explicit I420(std::int32_t width, std::int32_t height)
      : pixels(static_cast<std::size_t>(width) * height * 3 / 2, 9) {
    frame.format = kTavroVideoFormatI420;
    frame.width = width;
    frame.height = height;
    frame.strideY = width;
    frame.strideU = frame.strideV = width / 2;
    frame.dataY = pixels.data();
    frame.dataU = frame.dataY + static_cast<std::size_t>(width) * height;
    frame.dataV = frame.dataU + static_cast<std::size_t>(width) * height / 4;
  }
  std::vector<std::uint8_t> pixels;
  TavroVideoFrame frame{};
};

void FramePayload(benchmark::State& state) {
  const I420 source(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(VideoFrameJson(1, source.frame));
    benchmark::DoNotOptimize(VideoFrameBytes(source.frame));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.pixels.size()));
}
BENCHMARK(FramePayload)->Args({1280, 720})->Args({1920, 1080});

void MemcpyFloor(benchmark::State& state) {
  const I420 source(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
  const std::size_t size = source.pixels.size();
  for (auto _ : state) {
    auto copy = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    std::memcpy(copy.get(), source.pixels.data(), size);
    benchmark::DoNotOptimize(copy.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(MemcpyFloor)->Args({1280, 720})->Args({1920, 1080});

}  // namespace
}  // namespace tavro::electron

BENCHMARK_MAIN();
