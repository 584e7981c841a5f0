// The delay option as a count of seconds, and a sleep that signals do not cut short.
#include "rtclog-uploader/upload_delay.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <string>

namespace korvo::rtclog_uploader {
namespace {

// Leading whitespace and a '+' are passed over, reading stops at the first non-digit, 0x10 reads
// as 0, any negative gives 0 and anything past 4294967295 is held at 4294967295.
TEST(UploadDelayTest, ReadsTheLeadingNumberWithinTheSleepsRange) {
  const struct {
    std::string text;
    std::uint32_t seconds;
  } cases[] = {
      {"", 0},
      {"2", 2},
      {"3s", 3},
      {"abc", 0},
      {" \t\n+7 8", 7},
      {"007", 7},
      {"- 5", 0},
      {"0x10", 0},
      {"-1", 0},
      {"-99999999999999999999999", 0},
      {"4294967295", 4294967295u},
      {"4294967296", 4294967295u},
      {"99999999999999999999999", 4294967295u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(delaySeconds(c.text), c.seconds) << '"' << c.text << '"';
  }
}

// Written in the signal handler and read by the test afterwards, hence atomic.
std::atomic<int> alarms{0};
void countAlarm(int) { alarms.fetch_add(1); }

TEST(UploadDelayTest, SleepsTheWholeDelayThroughSignals) {
  struct sigaction action {};
  action.sa_handler = countAlarm;  // no SA_RESTART: each alarm interrupts the sleep
  struct sigaction saved {};
  ASSERT_EQ(::sigaction(SIGALRM, &action, &saved), 0);
  // Every 50 ms gives about eight alarms within the 400 ms sleep; requiring three shows the sleep
  // was interrupted and resumed.
  const itimerval every_50ms{{0, 50'000}, {0, 50'000}};
  ASSERT_EQ(::setitimer(ITIMER_REAL, &every_50ms, nullptr), 0);

  const auto start = std::chrono::steady_clock::now();
  sleepThrough(std::chrono::milliseconds(400));
  const auto slept = std::chrono::steady_clock::now() - start;

  // The timer and the old handler are put back before the checks, so no SIGALRM reaches later
  // tests.
  const itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &saved, nullptr);
  EXPECT_GE(alarms.load(), 3);
  EXPECT_GE(slept, std::chrono::milliseconds(400));
}

}  // namespace
}  // namespace korvo::rtclog_uploader
