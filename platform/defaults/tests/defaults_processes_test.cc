/*
 * Runs the defaults store against helper writer processes that share one suite file with the test
 * process. The tests check four things. An object reads the file when first used and then only at
 * synchronize. Synchronize merges other writers' changes key by key, and the last writer of a key
 * wins. Reals survive repeated whole-file rewrites bit for bit. Concurrent threads and processes
 * lose no key, and a reader polling the file never sees a half-written file.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/defaults/suite_file.h"
#include "platform/defaults/suite_json.h"
#include "platform/defaults/user_defaults.h"
#include "platform/defaults/tests/defaults_fixture.h"

namespace korvo::platform {
namespace {

TEST_F(DefaultsTest, ObjectReadsTheFileFirstThenOnlyAtSynchronize) {
  // The writer has already synchronized before this process first asks for the suite, so the first
  // read must come from the file.
  ASSERT_EQ(runWriter({suiteName(), "projection=v1", "sync"}), 0);
  UserDefaults* defaults = UserDefaults::suite(suiteName());
  EXPECT_EQ(defaults->stringForKey("projection"), "v1") << "a fresh object must read the file";

  ASSERT_EQ(runWriter({suiteName(), "projection=v2", "sync"}), 0);
  // The writer has already replaced the file, but this object keeps its cached value until it
  // synchronizes.
  EXPECT_EQ(defaults->stringForKey("projection"), "v1") << "values are cached between synchronizations";
  ASSERT_TRUE(defaults->synchronize());
  EXPECT_EQ(defaults->stringForKey("projection"), "v2");
}

TEST_F(DefaultsTest, TwoProcessesMergeKeyByKey) {
  UserDefaults* defaults = UserDefaults::suite(suiteName());
  defaults->setString("mine", "1");
  defaults->setString("shared", "test");
  ASSERT_TRUE(defaults->synchronize());

  // "pending" is set before the writer runs and "shared" after it, so this synchronize must write
  // both local changes while keeping the writer's "theirs" and overriding its "shared=child".
  defaults->setString("pending", "2");
  ASSERT_EQ(runWriter({suiteName(), "theirs=3", "shared=child", "sync"}), 0);
  defaults->setString("shared", "test-again");
  ASSERT_TRUE(defaults->synchronize());
  EXPECT_EQ(*SuiteFile(suiteName()).read(),
            (DefaultsEntries{{"mine", std::string("1")},
                             {"pending", std::string("2")},
                             {"theirs", std::string("3")},
                             {"shared", std::string("test-again")}}));
  EXPECT_EQ(defaults->stringForKey("theirs"), "3") << "the writer's key is visible after synchronize";

  // The writer removes "mine", which this process synchronized earlier, and overwrites "shared"
  // after this process's last write.
  ASSERT_EQ(runWriter({suiteName(), "-mine", "shared=child-last", "sync"}), 0);
  ASSERT_TRUE(defaults->synchronize());
  EXPECT_EQ(defaults->objectForKey("mine"), std::nullopt) << "another process's removal is seen";
  EXPECT_EQ(defaults->stringForKey("shared"), "child-last") << "the last writer of a key wins";
  // "pending" reached the file at the previous synchronize, so the writer's rewrite keeps it.
  EXPECT_EQ(defaults->stringForKey("pending"), "2");
}

// Every synchronize rewrites the whole file from what it read, so a real that did not
// read back exactly would drift further with each write of another key.
TEST_F(DefaultsTest, RealsReadBackExactlyAfterOtherProcessesRewriteTheFile) {
  // Hand-picked reals near the limits of a double and at rounding edges, including negative zero
  // and the least subnormal.
  std::vector<double> reals = {0.1, 1.0 / 3, -0.0, 5e-324, std::numeric_limits<double>::min(),
                               std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                               9007199254740993.0, 2.2250738585072011e-308};
  // A fixed seed makes the same reals every run.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> ordinary(-1e6, 1e6);
  // Two values are added per pass starting from 9, so the loop stops at 2001 reals, not 2000.
  while (reals.size() < 2000) {
    // Random bit patterns reach every exponent; NaNs and infinities are swapped for an ordinary
    // value because the text form has no room for NaN payloads.
    const double any = std::bit_cast<double>(random());
    reals.push_back(std::isfinite(any) ? any : ordinary(random));
    reals.push_back(ordinary(random));
  }
  UserDefaults* defaults = UserDefaults::suite(suiteName());
  for (std::size_t i = 0; i < reals.size(); ++i) defaults->setObject("r" + std::to_string(i), reals[i]);
  ASSERT_TRUE(defaults->synchronize());

  // One writer process with 20 set-and-synchronize pairs, each rewriting the whole file from what
  // it read.
  std::vector<std::string> rewrites = {suiteName()};
  for (int i = 0; i < 20; ++i) {
    rewrites.push_back("other=" + std::to_string(i));
    rewrites.push_back("sync");
  }
  ASSERT_EQ(runWriter(rewrites), 0);
  ASSERT_TRUE(defaults->synchronize());
  // "19" shows that the last of the writer's rewrites has been read.
  ASSERT_EQ(defaults->stringForKey("other"), "19");

  int changed = 0;
  for (std::size_t i = 0; i < reals.size(); ++i) {
    const auto value = defaults->objectForKey("r" + std::to_string(i));
    // A key that is missing or no longer a double counts as changed.
    const double* real = value ? std::get_if<double>(&*value) : nullptr;
    // The bits are compared, so 0.0 in place of -0.0, or a one-ulp drift, is caught.
    if (!real || std::bit_cast<std::uint64_t>(*real) != std::bit_cast<std::uint64_t>(reals[i])) {
      // Only the first five differences are printed to keep the output short.
      if (++changed <= 5) {
        ADD_FAILURE() << "r" << i << " set " << std::hexfloat << reals[i] << ", read "
                      << (real ? *real : std::nan(""));
      }
    }
  }
  EXPECT_EQ(changed, 0) << "of " << reals.size();
}

TEST_F(DefaultsTest, ConcurrentWritersLoseNoKey) {
  // The file must end with 6 × 25 + 4 × 25 = 250 keys.
  constexpr int kProcesses = 6, kThreads = 4, kKeysEach = 25;
  std::vector<korvo::testing::ChildProcess> writers;
  for (int p = 0; p < kProcesses; ++p) {
    writers.push_back(startWriter({suiteName(), "--many", "process" + std::to_string(p) + "-", std::to_string(kKeysEach)}));
  }
  UserDefaults* defaults = UserDefaults::suite(suiteName());
  std::vector<std::thread> threads;
  std::atomic<int> failed_synchronizations{0};
  for (int t = 0; t < kThreads; ++t) {
    // Each thread synchronizes after every single set, so synchronizations race with one another
    // in this process as well as with the writer processes.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kKeysEach; ++i) {
        defaults->setString("thread" + std::to_string(t) + "-" + std::to_string(i), std::to_string(i));
        if (!defaults->synchronize()) ++failed_synchronizations;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // A writer exits 0 only when every synchronize it made answered true.
  for (auto& writer : writers) EXPECT_EQ(writer.wait(), 0);
  EXPECT_EQ(failed_synchronizations.load(), 0);

  auto stored = SuiteFile(suiteName()).read();
  ASSERT_TRUE(stored) << stored.error().message();
  // An exact count, so neither a lost key nor a stray one passes.
  EXPECT_EQ(stored->size(), std::size_t{(kProcesses + kThreads) * kKeysEach});
  for (int i = 0; i < kKeysEach; ++i) {
    for (int p = 0; p < kProcesses; ++p) {
      EXPECT_EQ(stored->count("process" + std::to_string(p) + "-" + std::to_string(i)), 1u);
    }
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(stored->count("thread" + std::to_string(t) + "-" + std::to_string(i)), 1u);
    }
  }
}

TEST_F(DefaultsTest, ReaderNeverSeesAPartlyWrittenFile) {
  constexpr int kKeys = 150;
  // The writer adds 150 keys, synchronizing after each one, while this loop reads the file raw.
  auto writer = startWriter({suiteName(), "--many", "k", std::to_string(kKeys)});
  bool writer_done = false;
  std::size_t last_count = 0;
  while (!writer_done) {
    // Checked before the read, so that the last read sees the writer's final file.
    writer_done = writer.hasEnded();
    const auto text = readFile(storePath(suiteName()));
    if (!text) continue;  // not written yet
    auto suite = parseSuiteJson(*text);
    ASSERT_TRUE(suite) << "read a damaged file: " << text->substr(0, 80);
    // Keys are only ever added, so a smaller count than the last read would mean a write lost
    // keys.
    ASSERT_GE(suite->MemberCount(), last_count) << "keys went missing";
    last_count = suite->MemberCount();
  }
  EXPECT_EQ(writer.wait(), 0);
  // The final read comes after the writer has ended, so it must see all 150 keys.
  EXPECT_EQ(last_count, std::size_t{kKeys});
}

}  // namespace
}  // namespace korvo::platform
