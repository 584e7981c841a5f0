// What the pipdeck benchmarks time on: a host on a manual loop showing
// `count` bitmap cards of one size at the bottom-right corner of a large
// owner window, laid out and at rest; and how they report a cost against a
// 60 Hz frame. Benchmarks only; one thread.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "apps/desktop/native/pipdeck/korvo_hosted_bitmap_attachment.h"
#include "apps/desktop/native/pipdeck/korvo_pip_content_view.h"
#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_host.h"
#include "platform/runloop/testing/manual_loop.h"
#include "platform/window_server/window.h"

namespace korvo::pipdeck {

inline constexpr double kFrameSeconds = 1.0 / 60;

// The "frame_percent" counter: the percentage of a frame that one iteration
// since `start` took.
inline void reportFramePercent(benchmark::State& state, std::chrono::steady_clock::time_point start) {
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  state.counters["frame_percent"] = 100 * elapsed.count() / static_cast<double>(state.iterations()) / kFrameSeconds;
}

struct CardStackStage {
  CardStackStage(std::int64_t count, platform::Size cardSize) {
    auto bitmap = std::make_shared<platform::RgbaImage>();
    bitmap->width = 16;
    bitmap->height = 9;
    bitmap->pixels.assign(16 * 9 * 4, 0x80);
    const auto image = platform::Image::withBitmap(bitmap);
    owner->orderFront();
    host->ensurePanel();
    for (std::int64_t i = 0; i < count; ++i) {
      const std::string id = "p" + std::to_string(i);
      auto card = KorvoHostedBitmapAttachment::initWithParentLayer(*host->contentView->layer(), {{0, 0}, cardSize},
                                                                   image, {1920, 1080});
      card->presentationID = id;
      card->providerID = "browser-use";
      card->sessionID = "S";
      card->presentationActive = true;
      card->displaySize = cardSize;
      const std::string key = *KorvoRemoteHostedPIPHost::presentationKeyForProviderID("browser-use", id);
      host->attachments[key] = card;
      host->presentationOrder.push_back(key);
      host->noteCardChanged(key);
    }
    host->updatePresentationLayoutForSessionID("S", owner->contentView(), {0, 0, 1400, 880}, 1, true, false);
    manual.advance(platform::fromSeconds(1));
  }
  ~CardStackStage() { host.reset(); }
  CardStackStage(const CardStackStage&) = delete;
  CardStackStage& operator=(const CardStackStage&) = delete;

  platform::ManualLoop manual;
  std::shared_ptr<KorvoRemoteHostedPIPHost> host = KorvoRemoteHostedPIPHost::create(manual.loop);
  std::shared_ptr<platform::Window> owner = std::make_shared<platform::Window>(
      platform::Rect(0, 0, 1400, 880), 0, platform::BackingStoreType::kBuffered, false);
};

}  // namespace korvo::pipdeck
