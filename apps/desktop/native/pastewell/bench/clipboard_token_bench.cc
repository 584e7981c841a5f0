// What getClipboardToken costs with a quick note of 0 to 64 MB on the
// clipboard, against reading the change-count file alone, timed side by side
// in the same iterations: the floor any token must pay. "ratio" is the
// token's time over that read's; a host polls the token, so it should not
// grow with the note.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "apps/desktop/native/pastewell/quick_note_clipboard.h"
#include "platform/runtime_dirs/private_file.h"
#include "platform/runtime_dirs/testing/isolated_user_dirs.h"

namespace korvo::pastewell {
namespace {

using Clock = std::chrono::steady_clock;

void BM_ClipboardToken(benchmark::State& state) {
  platform::testing::IsolatedUserDirs dirs;
  platform::Pasteboard board = platform::Pasteboard::general();
  const auto noteBytes = static_cast<std::size_t>(state.range(0)) << 20;
  const auto written = writeQuickNote(board, {std::string(noteBytes, 'n'), "text", {}});
  if (!std::holds_alternative<std::string>(written)) return state.SkipWithError("the note was not written");
  const std::string countFile = dirs.runtime() + "/korvo-pasteboard/general.count";

  Clock::duration reading{}, token{};
  for (auto _ : state) {
    const auto readStart = Clock::now();
    benchmark::DoNotOptimize(platform::readPrivateFile(countFile));
    const auto tokenStart = Clock::now();
    const std::string answered = changeCountToken(platform::Pasteboard::general().changeCount());
    const auto tokenEnd = Clock::now();
    if (answered != std::get<std::string>(written)) state.SkipWithError("the token changed");
    reading += tokenStart - readStart;
    token += tokenEnd - tokenStart;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["count_file_us"] = std::chrono::duration<double, std::micro>(reading).count() / iterations;
  state.counters["token_us"] = std::chrono::duration<double, std::micro>(token).count() / iterations;
  state.counters["ratio"] = std::chrono::duration<double>(token) / std::chrono::duration<double>(reading);
}
BENCHMARK(BM_ClipboardToken)->ArgName("note_mb")->Arg(0)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvo::pastewell

BENCHMARK_MAIN();
