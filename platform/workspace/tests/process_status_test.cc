/*
 * Tests parsing of /proc stat lines and the liveness answers built on /proc. This process is live
 * only with its own start time, and a shortage of descriptors gives kUnknown, never kGone. Both a
 * zombie and a reaped child count as gone.
 */
#include "platform/workspace/process_status.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "common/testing/few_descriptors.h"

namespace korvo::platform {
namespace {

// A stat line whose command is `command`, in state `state`, started at `start`.
std::string statLine(const std::string& command, char state, const std::string& start) {
  // The state is followed by 18 fields, so `start` is the 20th field after the command name, where
  // parseProcessStat reads it.
  return "42 (" + command + ") " + state + " 1 42 42 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 " + start +
         " 1000 10 18446744073709551615 0 0 0 0 0 0 0 0 0 0 0 0 17 0 0 0 0 0 0\n";
}

TEST(ProcessStatus, TheStartTimeIsCountedFromTheLastParenthesis) {
  // The second case hides a fake ") S 9 9" inside the command; only counting from the last ')'
  // yields state R and start 77. replace(7, 1, "SS") swaps the state letter at index 7 of "42 (x)
  // S" for two letters.
  const struct {
    const char* name;
    std::string text;
    std::optional<ProcessStatus> expected;
  } cases[] = {
      {"plain", statLine("sleep", 'S', "123456"), ProcessStatus{'S', 123456}},
      {"a command with spaces and parentheses", statLine("a) b (c) S 9 9", 'R', "77"), ProcessStatus{'R', 77}},
      {"a zombie", statLine("x", 'Z', "5"), ProcessStatus{'Z', 5}},
      {"no parenthesis", "42 sleep S 1 2 3", std::nullopt},
      {"nothing after the name", "42 (sleep)", std::nullopt},
      {"a state of two letters", statLine("x", 'S', "5").replace(7, 1, "SS"), std::nullopt},
      {"a state that is no letter", statLine("x", '\0', "5"), std::nullopt},
      {"a state that is a digit", statLine("x", '7', "5"), std::nullopt},
      {"too few fields", "42 (sleep) S 1 42 42 0 -1", std::nullopt},
      {"a start time that is no number", statLine("x", 'S', "12a"), std::nullopt},
      {"a negative start time", statLine("x", 'S', "-1"), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto status = parseProcessStat(c.text);
    ASSERT_EQ(status.has_value(), c.expected.has_value()) << c.name;
    if (!status) continue;
    EXPECT_EQ(status->state, c.expected->state) << c.name;
    EXPECT_EQ(status->startTicks, c.expected->startTicks) << c.name;
  }
}

TEST(ProcessStatus, ThisProcessIsLiveOnlyWithItsOwnStartTime) {
  const auto status = readProcessStatus(::getpid());
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->isRunning());
  EXPECT_EQ(processLiveness(::getpid(), status->startTicks), ProcessLiveness::kLive);
  // Any start time other than the one /proc reports gives kGone, even for this live process.
  EXPECT_EQ(processLiveness(::getpid(), status->startTicks + 1), ProcessLiveness::kGone)
      << "a later process with the same id";
  // Ids 0 and -1 are refused before /proc is opened.
  EXPECT_FALSE(readProcessStatus(0));
  EXPECT_FALSE(readProcessStatus(-1));
}

TEST(ProcessStatus, AProcessIsNeverGoneBecauseProcCannotBeAskedNow) {
  const auto status = readProcessStatus(::getpid());
  ASSERT_TRUE(status);
  ProcessLiveness liveness = ProcessLiveness::kLive;
  {
    // With no free descriptors, opening the stat file fails with an errno that is neither ENOENT
    // nor ESRCH, and processLiveness maps that to kUnknown.
    const korvo::testing::FewDescriptorsLeft none(0);
    liveness = processLiveness(::getpid(), status->startTicks);
  }
  EXPECT_EQ(liveness, ProcessLiveness::kUnknown);
}

TEST(ProcessStatus, AZombieIsNoLiveProcessAndAReapedOneIsGone) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  siginfo_t info{};
  // Waits for the exit but leaves the zombie in place.
  ASSERT_EQ(::waitid(P_PID, child, &info, WEXITED | WNOWAIT), 0);
  const auto zombie = readProcessStatus(child);
  ASSERT_TRUE(zombie);
  EXPECT_EQ(zombie->state, 'Z');
  // State Z fails isRunning, so even the matching start time gives kGone.
  EXPECT_EQ(processLiveness(child, zombie->startTicks), ProcessLiveness::kGone);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  // Once waitpid has reaped the child, its stat file no longer opens, and that failure is also
  // mapped to kGone.
  EXPECT_FALSE(readProcessStatus(child));
  EXPECT_EQ(processLiveness(child, zombie->startTicks), ProcessLiveness::kGone);
}

}  // namespace
}  // namespace korvo::platform
