// chordwatch as the host app runs it: a child process in an isolated runtime
// folder whose input server this test plays. The command line's exact
// standard error and status, "ready" then a chord, refused monitors and the
// debug switch, the signals, a closed output and a parent that goes away,
// also before chordwatch started.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/testing/child_process.h"
#include "common/testing/refused_calls.h"
#include "common/unique_fd.h"
#include "platform/event_monitors/testing/input_server.h"
#include "platform/runtime_dirs/testing/isolated_user_dirs.h"
#include "platform/window_server/testing/simulated_keyboard.h"

namespace korvo::chordwatch {
namespace {

using korvo::testing::ChildOutput;
using korvo::testing::ChildProcess;
using platform::testing::InputServer;
using platform::testing::Key;
using platform::testing::SimulatedKeyboard;
using std::chrono::steady_clock;

constexpr char kUsage[] =
    "Usage: chordwatch --key <CommandBothSides|OptionBothSides|ShiftBothSides|ControlBothSides> "
    "[--request-permission]\n";

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The exit status once the child ended, or -1 (and the child killed) when it
// still ran after 10 s.
int awaitEnd(ChildProcess& child) {
  const auto deadline = steady_clock::now() + std::chrono::seconds(10);
  while (!child.hasEnded()) {
    if (steady_clock::now() > deadline) {
      ::kill(child.pid(), SIGKILL);
      child.wait();
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return child.wait();
}

class ChordwatchProcess : public ::testing::Test {
 protected:
  ~ChordwatchProcess() override { ::unsetenv("REZUZADI_PEEKAL_MONITOR_DEBUG"); }

  std::string out() const { return dirs.root() + "/stdout"; }
  std::string err() const { return dirs.root() + "/stderr"; }

  ChildProcess run(const std::vector<std::string>& arguments) {
    return ChildProcess(CHORDWATCH_PATH, arguments, ChildOutput::toFiles(out(), err()));
  }

  // A run whose standard output the test reads line by line.
  ChildProcess watch(const std::string& key = "CommandBothSides") {
    ChildOutput output = ChildOutput::piped();
    output.stderrFile = err();
    return ChildProcess(CHORDWATCH_PATH, {"--key", key}, output);
  }

  void chord() {
    server->send(keyboard.press(Key::kCommandLeft));
    server->send(keyboard.press(Key::kCommandRight));
    server->send(*keyboard.release(Key::kCommandRight));
    server->send(*keyboard.release(Key::kCommandLeft));
  }

  platform::testing::IsolatedUserDirs dirs;
  std::optional<InputServer> server{std::in_place};
  SimulatedKeyboard keyboard;
};

TEST_F(ChordwatchProcess, TheCommandLineTable) {
  const std::string missing = std::string("Missing value for --key\n") + kUsage;
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string stdoutText;
    std::string stderrText;
  } cases[] = {
      {{}, 2, "", missing},
      {{"--key"}, 2, "", missing},
      {{"--key", "commandbothsides"}, 2, "", std::string("Unsupported --key: commandbothsides\n") + kUsage},
      {{"--key", "--help"}, 2, "", std::string("Unsupported --key: --help\n") + kUsage},
      {{"--bogus", "--help"}, 2, "", std::string("Unknown argument: --bogus\n") + kUsage},
      {{"--help", "--bogus"}, 2, "", kUsage},
      {{"-h"}, 2, "", kUsage},
      {{"--request-permission"}, 0, "ready\n", ""},
      {{"--request-permission", "--key", "ShiftBothSides"}, 0, "ready\n", ""},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& argument : c.arguments) shown += " [" + argument + "]";
    ChildProcess chordwatch = run(c.arguments);
    EXPECT_EQ(chordwatch.wait(), c.status) << shown;
    EXPECT_EQ(readWhole(out()), c.stdoutText) << shown;
    EXPECT_EQ(readWhole(err()), c.stderrText) << shown;
  }
  EXPECT_TRUE(server->requests().empty()) << "none of them monitored anything";
}

TEST_F(ChordwatchProcess, ReadyThenAChordGivesExactlyDownAndUpThenSigtermEndsItCleanly) {
  ChildProcess chordwatch = watch();
  ASSERT_EQ(chordwatch.readLine(), "ready");
  chord();
  EXPECT_EQ(chordwatch.readLine(), "down");
  EXPECT_EQ(chordwatch.readLine(), "up");
  ::kill(chordwatch.pid(), SIGTERM);
  EXPECT_EQ(awaitEnd(chordwatch), 0);
  EXPECT_EQ(chordwatch.readLine(), "") << "nothing more";
  EXPECT_EQ(readWhole(err()), "") << "debug lines are off by default";
  ASSERT_TRUE(server->waitForRequests(6));
  EXPECT_EQ(server->requests(),
            (std::vector<std::string>{"add 0x1000 granted", "add 0x400 granted", "add 0x200000a granted",
                                      "remove 0x1000", "remove 0x400", "remove 0x200000a"}));
}

TEST_F(ChordwatchProcess, SigintEndsItCleanlyToo) {
  ChildProcess chordwatch = watch("OptionBothSides");
  ASSERT_EQ(chordwatch.readLine(), "ready");
  ::kill(chordwatch.pid(), SIGINT);
  EXPECT_EQ(awaitEnd(chordwatch), 0);
}

TEST_F(ChordwatchProcess, ASignalDuringStartUpStillEndsItCleanly) {
  server->holdAnswers(true);
  ChildProcess chordwatch = watch();
  ASSERT_TRUE(server->waitForHeldAnswers(1));
  ::kill(chordwatch.pid(), SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  server->holdAnswers(false);
  EXPECT_EQ(chordwatch.readLine(), "ready");
  EXPECT_EQ(awaitEnd(chordwatch), 0);
}

TEST_F(ChordwatchProcess, ARefusedFlagsMonitorEndsItWithStatusOneAndNoOutput) {
  server->refuseMonitorsFor(platform::EventType::kFlagsChanged);
  ChildProcess chordwatch = run({"--key", "ControlBothSides"});
  EXPECT_EQ(chordwatch.wait(), 1);
  EXPECT_EQ(readWhole(out()), "");
  EXPECT_EQ(readWhole(err()), "");
}

// A run the system cannot give its loop, a signal source, the parent watch's
// thread or its monitors fails as one whose monitor was refused: at once,
// with status 1 and nothing written. "ready" would promise a run that ends
// when told to.
TEST_F(ChordwatchProcess, ARunWithoutWhatItNeedsEndsWithStatusOneAndNoOutput) {
  using korvo::testing::Refusal;
  const struct {
    const char* name;
    Refusal refusal;
  } cases[] = {
      {"the loop's epoll", Refusal(false, {{__NR_epoll_create1, EMFILE}})},
      {"the loop's wake-up", Refusal(false, {{__NR_eventfd2, EMFILE}})},
      {"the loop's timer", Refusal(false, {{__NR_timerfd_create, EMFILE}})},
      {"the signal sources", Refusal(false, {{__NR_signalfd4, EMFILE}})},
      {"the parent watch's thread", Refusal(true, {})},
      {"the input server's socket", Refusal(false, {{__NR_socket, EMFILE}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto chordwatch = korvo::testing::startedUnder(c.refusal, [&] { return run({"--key", "CommandBothSides"}); });
    ASSERT_TRUE(chordwatch && chordwatch->started());
    EXPECT_EQ(awaitEnd(*chordwatch), 1) << "-1: still running after 10 s";
    EXPECT_EQ(readWhole(out()), "");
    EXPECT_EQ(readWhole(err()), "");
  }
}

TEST_F(ChordwatchProcess, WithoutAnInputServerEveryMonitorIsRefused) {
  server.reset();
  ChildProcess chordwatch = run({"--key", "CommandBothSides"});
  EXPECT_EQ(chordwatch.wait(), 1);
  EXPECT_EQ(readWhole(out()), "");
}

TEST_F(ChordwatchProcess, ARefusedKeyDownMonitorIsToldOnlyWhenTheDebugSwitchIsExactlyOne) {
  const struct {
    const char* value;  // nullptr: unset
    bool tells;
  } cases[] = {{"1", true}, {"true", false}, {"01", false}, {"", false}, {nullptr, false}};
  server->refuseMonitorsFor(platform::EventType::kKeyDown);
  for (const auto& c : cases) {
    if (c.value != nullptr) {
      ::setenv("REZUZADI_PEEKAL_MONITOR_DEBUG", c.value, 1);
    } else {
      ::unsetenv("REZUZADI_PEEKAL_MONITOR_DEBUG");
    }
    ChildProcess chordwatch = watch();
    ASSERT_EQ(chordwatch.readLine(), "ready") << (c.value ? c.value : "unset");
    ::kill(chordwatch.pid(), SIGTERM);
    EXPECT_EQ(awaitEnd(chordwatch), 0);
    EXPECT_EQ(readWhole(err()), c.tells ? "keyDown monitor unavailable; key cancellation disabled\n" : "")
        << (c.value ? c.value : "unset");
  }
}

TEST_F(ChordwatchProcess, DebugLinesNeverNameTheKeysTyped) {
  ::setenv("REZUZADI_PEEKAL_MONITOR_DEBUG", "1", 1);
  ChildProcess chordwatch = watch();
  ASSERT_EQ(chordwatch.readLine(), "ready");
  server->send(keyboard.press(Key::kS));
  server->send(keyboard.press(Key::kA));
  chord();
  EXPECT_EQ(chordwatch.readLine(), "down");
  ::kill(chordwatch.pid(), SIGTERM);
  EXPECT_EQ(awaitEnd(chordwatch), 0);
  EXPECT_EQ(readWhole(err()),
            "keyDown keyCode=redacted\n"
            "keyDown keyCode=redacted\n"
            "flagsChanged key=CommandBothSides keyCode=55 left=true right=false otherModifier=false\n"
            "flagsChanged key=CommandBothSides keyCode=54 left=true right=true otherModifier=false\n"
            "flagsChanged key=CommandBothSides keyCode=54 left=true right=false otherModifier=false\n"
            "flagsChanged key=CommandBothSides keyCode=55 left=false right=false otherModifier=false\n");
}

TEST_F(ChordwatchProcess, AClosedOutputEndsItWithStatusZeroAtTheNextLine) {
  ChildProcess chordwatch = watch();
  ASSERT_EQ(chordwatch.readLine(), "ready");
  chordwatch.closeOutput();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(chordwatch.hasEnded()) << "nothing was written yet";
  chord();
  EXPECT_EQ(awaitEnd(chordwatch), 0) << "ended by a write error, not by SIGPIPE";
}

// The host app as a process of its own, which the test can make go away:
// a shell that starts chordwatch, tells its id and then only waits. The test
// adopts the orphan (it is a subreaper), so it can see how chordwatch ends;
// or `monitor` is a process that ends as chordwatch does.
class ChordwatchParent : public ChordwatchProcess {
 protected:
  ChordwatchParent() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~ChordwatchParent() override {
    if (monitor > 0) {
      ::kill(monitor, SIGKILL);
      ::waitpid(monitor, nullptr, 0);
    }
  }

  ChildProcess startHostApp() {
    ChildProcess host("/bin/sh", {"-c", "\"$0\" --key CommandBothSides & echo $!; exec sleep 1000", CHORDWATCH_PATH},
                      ChildOutput::piped());
    monitor = std::stoi(host.readLine());
    return host;
  }

  // The adopted chordwatch's exit status once it ended, or -1 after `limit`.
  int awaitMonitor(std::chrono::milliseconds limit) {
    const auto deadline = steady_clock::now() + limit;
    while (steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(monitor, &status, WNOHANG) == monitor) {
        monitor = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  pid_t monitor = -1;
};

TEST_F(ChordwatchParent, AParentThatGoesAwayEndsItWithinThreeAndAHalfSeconds) {
  ChildProcess host = startHostApp();
  ASSERT_EQ(host.readLine(), "ready");
  ::kill(host.pid(), SIGKILL);
  host.wait();
  const auto gone = steady_clock::now();
  EXPECT_EQ(awaitMonitor(std::chrono::seconds(10)), 0);
  EXPECT_LT(steady_clock::now() - gone, std::chrono::milliseconds(3500));
}

TEST_F(ChordwatchParent, AParentGoneBeforeTheWatchStartsIsNoticedToo) {
  server->holdAnswers(true);
  ChildProcess host = startHostApp();
  ASSERT_TRUE(server->waitForHeldAnswers(1));  // chordwatch is starting its monitors
  ::kill(host.pid(), SIGKILL);
  host.wait();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  server->holdAnswers(false);
  const auto released = steady_clock::now();
  EXPECT_EQ(host.readLine(), "ready");
  EXPECT_EQ(awaitMonitor(std::chrono::seconds(10)), 0);
  EXPECT_LT(steady_clock::now() - released, std::chrono::milliseconds(3500));
}

// What the first process of a new pid namespace starts, prepared before it
// exists: copied from a process with threads, it may make only
// async-signal-safe calls (_Fork, not fork, whose handlers take locks).
struct OrphanStart {
  const char* program;
  char* const* argv;
  int output;  // chordwatch's standard output
};

// Process 1 of the namespace, so the reaper of its orphans. A go-between
// forks chordwatch and leaves at once; chordwatch is run only once it has
// been handed to the reaper, so the parent it reads at start is already 1.
// Ends with chordwatch's status, once every process it adopted has ended.
// Each process here ends by returning, not by _exit(): the sanitizer would
// take the borrowed stack for a broken one.
int startOrphaned(void* argument) {
  const auto& start = *static_cast<const OrphanStart*>(argument);
  const pid_t goBetween = ::_Fork();
  if (goBetween == 0) {
    if (::_Fork() != 0) return 0;
    const timespec pause{0, 1'000'000};
    while (::getppid() != 1) ::nanosleep(&pause, nullptr);
    ::dup2(start.output, STDOUT_FILENO);
    ::execve(start.program, start.argv, environ);
    return 127;
  }
  ::close(start.output);
  int status = 127;
  for (;;) {
    int ended = 0;
    const pid_t reaped = ::wait(&ended);
    if (reaped < 0 && errno == EINTR) continue;
    if (reaped < 0) return status;
    if (reaped != goBetween) status = WIFEXITED(ended) ? WEXITSTATUS(ended) : 128 + WTERMSIG(ended);
  }
}

TEST_F(ChordwatchParent, StartedWhenItsParentIsAlreadyGoneItEndsWithinThreeAndAHalfSeconds) {
  int output[2] = {-1, -1};
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  std::string program = CHORDWATCH_PATH;
  std::string keyOption = "--key";
  std::string key = "CommandBothSides";
  char* const argv[] = {program.data(), keyOption.data(), key.data(), nullptr};
  OrphanStart start{program.c_str(), argv, output[1]};
  std::vector<char> stack(256 * 1024);
  monitor = ::clone(startOrphaned, stack.data() + stack.size(), CLONE_NEWPID | SIGCHLD, &start);
  const int cloneError = errno;
  ::close(output[1]);
  const UniqueFd reader(output[0]);
  if (monitor < 0) GTEST_SKIP() << "cannot make a pid namespace (needs root): " << std::strerror(cloneError);

  ASSERT_EQ(korvo::testing::readLine(reader.get()), "ready");
  const auto ready = steady_clock::now();
  EXPECT_EQ(awaitMonitor(std::chrono::seconds(10)), 0) << "still watching the keyboard";
  EXPECT_LT(steady_clock::now() - ready, std::chrono::milliseconds(3500));
}

}  // namespace
}  // namespace korvo::chordwatch
