#include "identity-probe/detector_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "identity-probe/tests/fake_probe.h"
#include "identity-probe/vm_type.h"

namespace korvo::hostsense {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

template <uint32_t kVmType, int kDelayMs>
std::optional<Indicator> after_delay(const Probe&) {
  std::this_thread::sleep_for(std::chrono::milliseconds(kDelayMs));
  return Indicator{1.0, kVmType, true};
}

std::optional<Indicator> nothing(const Probe&) { return std::nullopt; }

TEST(HostsenseDetectorThreads, CollectsInTheOrderTheDetectorsFinish) {
  const testing::FakeProbe probe;
  const Detector detectors[] = {after_delay<VMWARE, 300>, nothing, after_delay<QEMU, 0>,
                                after_delay<KVM, 150>};
  const auto started = Clock::now();
  const std::optional<std::vector<Indicator>> indicators = collect_indicators(probe, detectors);
  const auto elapsed = Clock::now() - started;
  ASSERT_TRUE(indicators);
  ASSERT_EQ(indicators->size(), 3u);
  EXPECT_EQ((*indicators)[0].vm_type, QEMU);
  EXPECT_EQ((*indicators)[1].vm_type, KVM);
  EXPECT_EQ((*indicators)[2].vm_type, VMWARE);
  // Side by side: the slowest detector's time, not the sum (450 ms).
  EXPECT_GE(elapsed, 300ms);
  EXPECT_LT(elapsed, 440ms);
}

TEST(HostsenseDetectorThreads, RunsTheFiveDetectorsAgainstTheProbe) {
  const testing::FakeProbe probe({.outputs = {{"sysctl -n hw.model", "VMware7,1"}}});
  const std::optional<std::vector<Indicator>> indicators = collect_indicators(probe);
  ASSERT_TRUE(indicators);
  ASSERT_EQ(indicators->size(), 1u);
  EXPECT_EQ((*indicators)[0].score, 0.9);
  EXPECT_EQ(probe.queries().size(), 15u);
}

TEST(HostsenseDetectorThreads, AThreadThatCannotStartEndsTheCollection) {
  // Never destroyed: the started detectors may outlive the test, and the process.
  static const testing::FakeProbe& probe = *new testing::FakeProbe;
  std::atomic<int> starts = 0;
  const ThreadStarter fails_third = [&](std::function<void()> work) {
    if (++starts == 3) return false;
    return start_detached_thread(std::move(work));
  };
  EXPECT_EQ(collect_indicators(probe, DETECTORS, fails_third), std::nullopt);
  EXPECT_EQ(starts, 3) << "no thread is started after the failure";
}

}  // namespace
}  // namespace korvo::hostsense
