// What a publish from the computer-use app costs on the host's loop (the
// card made, the session's activity reported, the stack laid out or the
// panel hidden) beside many other cards, against the same publish beside
// none, timed in the same iterations. The other cards are, by kind:
//   hidden:    cards of a session hidden from the stack;
//   elsewhere: cards of other sessions while the active session shows none;
//   ended:     ended cards, not yet invalidated;
//   shown:     cards in the stack beside the published one.
// "ratio" is the publish's time beside the others over its time beside none,
// "publish_us" its time. Laying out a shown stack gives every card of the
// order its frame, z position and cursor rectangle, so beside shown cards
// (and, for those three, beside hidden ones) a lone publish grows with their
// number; beside the others it should not.
// BM_PublishBurst publishes 100 cards at once, all in one pass of the loop
// (as an app's burst arrives), beside the same others: the stack is laid out
// once for the burst, so a publish of it costs about the same beside many
// cards as beside none.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_host.h"
#include "platform/runloop/testing/manual_loop.h"
#include "platform/window_server/window.h"

namespace korvo::pipdeck {
namespace {

using Clock = std::chrono::steady_clock;

enum Kind { kHidden, kElsewhere, kEnded, kShown };

// A host whose active session "S" is laid out in a large owner window, with
// `others` cards of `kind` and the card "live" that each publish replaces.
class PublishStage {
 public:
  PublishStage(Kind kind, std::int64_t others) : kind_(kind) {
    owner_->orderFront();
    for (std::int64_t i = 0; i < others; ++i) {
      const std::string id = "other-" + std::to_string(i);
      publish(id, kind == kHidden ? "H" : kind == kElsewhere ? "E" + std::to_string(i) : "S");
      if (kind == kEnded) host_->willEndPresentationForProviderID("computer-use", id, {}, {});
    }
    if (kind == kHidden) host_->hiddenSessionIDs.insert("H");
    manual_.loop.pump();
    host_->updatePresentationLayoutForSessionID("S", owner_->contentView(), {0, 0, 1400, 880}, 1, true, false);
    publishLive();
    manual_.advance(platform::fromSeconds(1));
  }
  ~PublishStage() { host_->stopHost(); }
  PublishStage(const PublishStage&) = delete;
  PublishStage& operator=(const PublishStage&) = delete;

  // The live card published again: it is replaced and comes to the front.
  // Beside "elsewhere" cards it belongs to a session other than the active
  // one, which then shows no card.
  Clock::duration publishLive() {
    const auto start = Clock::now();
    publish("live", kind_ == kElsewhere ? "T" : "S");
    return Clock::now() - start;
  }

  // `count` cards published again, all before the loop runs: one pass.
  Clock::duration publishBurst(std::int64_t count) {
    const auto start = Clock::now();
    for (std::int64_t i = 0; i < count; ++i) send("burst-" + std::to_string(i), kind_ == kElsewhere ? "T" : "S");
    manual_.loop.pump();
    return Clock::now() - start;
  }

  bool panelShows() const { return host_->panel && host_->panel->isVisible(); }

 private:
  void send(const std::string& id, const std::string& session) {
    host_->publishPresentationForProviderID("computer-use", id, session, "turn",
                                            KorvoHostedPresentationSurface::macOSRemoteLayerWithContextID(7),
                                            1280, 800, {}, {});
  }
  void publish(const std::string& id, const std::string& session) {
    send(id, session);
    manual_.loop.pump();
  }

  Kind kind_;
  platform::ManualLoop manual_;
  std::shared_ptr<KorvoRemoteHostedPIPHost> host_ = KorvoRemoteHostedPIPHost::create(manual_.loop);
  std::shared_ptr<platform::Window> owner_ = std::make_shared<platform::Window>(
      platform::Rect(0, 0, 1400, 880), 0, platform::BackingStoreType::kBuffered, false);
};

constexpr std::int64_t kBurst = 100;

// Times `publishes` on a stage beside `state.range(0)` others and on one
// beside none, in the same iterations; `perIteration` publishes each time.
void timePublishes(benchmark::State& state, Kind kind, double perIteration,
                   Clock::duration (*publishes)(PublishStage&)) {
  PublishStage beside(kind, state.range(0));
  PublishStage reference(kind, 0);
  if (beside.panelShows() != (kind != kElsewhere)) state.SkipWithError("the panel is not as the kind wants");
  Clock::duration besideTime{}, referenceTime{};
  for (auto _ : state) {
    besideTime += publishes(beside);
    referenceTime += publishes(reference);
  }
  const double count = static_cast<double>(state.iterations()) * perIteration;
  state.counters["publish_us"] = std::chrono::duration<double, std::micro>(besideTime).count() / count;
  state.counters["reference_us"] = std::chrono::duration<double, std::micro>(referenceTime).count() / count;
  state.counters["ratio"] = std::chrono::duration<double>(besideTime) / std::chrono::duration<double>(referenceTime);
}

void BM_Publish(benchmark::State& state, Kind kind) {
  timePublishes(state, kind, 1, [](PublishStage& stage) { return stage.publishLive(); });
}
BENCHMARK_CAPTURE(BM_Publish, hidden, kHidden)->ArgName("others")->Arg(100)->Arg(400)->Arg(1600);
BENCHMARK_CAPTURE(BM_Publish, elsewhere, kElsewhere)->ArgName("others")->Arg(100)->Arg(400)->Arg(1600);
BENCHMARK_CAPTURE(BM_Publish, ended, kEnded)->ArgName("others")->Arg(100)->Arg(400)->Arg(1600);
BENCHMARK_CAPTURE(BM_Publish, shown, kShown)->ArgName("others")->Arg(100)->Arg(400)->Arg(1600);

void BM_PublishBurst(benchmark::State& state, Kind kind) {
  timePublishes(state, kind, kBurst, [](PublishStage& stage) { return stage.publishBurst(kBurst); });
}
BENCHMARK_CAPTURE(BM_PublishBurst, hidden, kHidden)->ArgName("others")->Arg(100)->Arg(400)->Arg(1600);
BENCHMARK_CAPTURE(BM_PublishBurst, shown, kShown)->ArgName("others")->Arg(100)->Arg(400)->Arg(1600);

}  // namespace
}  // namespace korvo::pipdeck

BENCHMARK_MAIN();
