/*
 * Checks that collect_indicators runs detectors side by side and returns what they yield in the
 * order they finish. It also checks that the default set runs against the probe, and that one
 * failed thread start aborts the whole collection. The timed fake detectors first meet at a shared
 * barrier, then sleep for different lengths, so the finish order differs from the array order.
 */
#include "identity-probe/detector_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "identity-probe/tests/fake_probe.h"
#include "identity-probe/vm_type.h"

namespace korvo::hostsense {
namespace {

using namespace std::chrono_literals;

// The three timed detectors meet before any of them finishes: run one after
// another, the first would wait alone and report no machine at all.
struct Meeting {
  std::mutex lock;
  std::condition_variable arrived;
  int count = 0;
};
Meeting meeting;

// Counts itself in, wakes the others and waits up to 10 s for the expected number of arrivals,
// returning false on timeout. The count is never reset, so the barrier holds back only the first
// group in the process.
bool meet_the_others(int expected) {
  std::unique_lock hold(meeting.lock);
  ++meeting.count;
  meeting.arrived.notify_all();
  return meeting.arrived.wait_for(hold, 10s, [&] { return meeting.count >= expected; });
}

template <uint32_t kVmType, int kDelayMs>
std::optional<Indicator> after_delay(const Probe&) {
  // On a timeout the indicator carries type 0, which fails the order checks below.
  if (!meet_the_others(3)) return Indicator{1.0, 0, true};
  std::this_thread::sleep_for(std::chrono::milliseconds(kDelayMs));
  return Indicator{1.0, kVmType, true};
}

std::optional<Indicator> nothing(const Probe&) { return std::nullopt; }

TEST(HostsenseDetectorThreads, RunSideBySideAndCollectInTheOrderTheyFinish) {
  const testing::FakeProbe probe;
  // The finish order is QEMU at 0 ms, KVM at 150 ms and VMWARE at 300 ms. The nothing detector
  // adds no entry, so four detectors give three indicators.
  const Detector detectors[] = {after_delay<VMWARE, 300>, nothing, after_delay<QEMU, 0>,
                                after_delay<KVM, 150>};
  const std::optional<std::vector<Indicator>> indicators = collect_indicators(probe, detectors);
  ASSERT_TRUE(indicators);
  ASSERT_EQ(indicators->size(), 3u);
  EXPECT_EQ((*indicators)[0].vm_type, QEMU);
  EXPECT_EQ((*indicators)[1].vm_type, KVM);
  EXPECT_EQ((*indicators)[2].vm_type, VMWARE);
}

TEST(HostsenseDetectorThreads, RunsTheFiveDetectorsAgainstTheProbe) {
  const testing::FakeProbe probe({.outputs = {{"sysctl -n hw.model", "VMware7,1"}}});
  const std::optional<std::vector<Indicator>> indicators = collect_indicators(probe);
  ASSERT_TRUE(indicators);
  ASSERT_EQ(indicators->size(), 1u);
  EXPECT_EQ((*indicators)[0].score, 0.9);
  // The 15 queries are the five detectors' 4, 4, 5, 1 and 1. Of these detectors, only the model
  // signature fires, scoring 0.9.
  EXPECT_EQ(probe.queries().size(), 15u);
}

TEST(HostsenseDetectorThreads, AThreadThatCannotStartEndsTheCollection) {
  // Never destroyed: the started detectors may outlive the test, and the process.
  static const testing::FakeProbe& probe = *new testing::FakeProbe;
  std::atomic<int> starts = 0;
  // The first two starts run for real through start_detached_thread, and the third reports
  // failure.
  const ThreadStarter fails_third = [&](std::function<void()> work) {
    if (++starts == 3) return false;
    return start_detached_thread(std::move(work));
  };
  EXPECT_EQ(collect_indicators(probe, DETECTORS, fails_third), std::nullopt);
  EXPECT_EQ(starts, 3) << "no thread is started after the failure";
}

}  // namespace
}  // namespace korvo::hostsense
