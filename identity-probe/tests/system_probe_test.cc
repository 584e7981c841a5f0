/*
 * Checks SystemProbe and find_in_path against shell-script tools written into temporary folders,
 * each folder given to a probe as its whole PATH value. ToolFolder writes the scripts. OtherRun
 * forks a second run of this program with a tool of its own, so process_running can be shown to
 * pass over this program's processes. The tests cover what run_command returns for each kind of
 * exit and output, the standard input and signals a tool gets, how pgrep's listing decides
 * process_running, path_exists on links, and which PATH entries and files the search accepts.
 */
#include "identity-probe/system_probe.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/testing/child_process.h"
#include "common/testing/temp_dir.h"
#include "identity-probe/path_search.h"

namespace korvo::hostsense {
namespace {

using korvo::testing::ChildOutput;
using korvo::testing::ChildProcess;
using korvo::testing::TempDir;
// Owner read, write and execute, so exec can run the script; a file from add_plain gets no such
// mode and is expected not to be found as a tool.
constexpr auto kExecutable = std::filesystem::perms::owner_all;

// A folder of small tools, shell scripts, to put alone on the PATH.
class ToolFolder {
 public:
  // Prefixes a shebang so exec runs the body under /bin/sh, and returns the written file's path;
  // adding a name again rewrites that file, which the pgrep cases below rely on.
  std::string add(const std::string& name, const std::string& body) const {
    return folder_.write(name, "#!/bin/sh\n" + body + "\n", kExecutable);
  }
  // A file holding only the shebang line, used as a non-executable file and as the release marker.
  void add_plain(const std::string& name) const { folder_.write(name, "#!/bin/sh\n"); }
  std::string path() const { return folder_.path().string(); }

 private:
  TempDir folder_;
};

TEST(HostsenseSystemProbe, GivesOutputOnlyForStatusZeroAndUtf8) {
  const ToolFolder tools;
  tools.add("fine", "printf 'VMware\\n'; echo noise >&2");
  tools.add("empty", "exit 0");
  tools.add("failing", "printf 'VMware\\n'; exit 1");
  tools.add("killed", "printf 'VMware\\n'; kill -9 $$");
  tools.add("latin1", "printf 'caf\\351\\n'");
  // $0 is the path the tool was run by, so the expected text also shows the probe runs the file by
  // its full path in the folder.
  tools.add("arguments", "printf '%s|' \"$0\" \"$@\"");
  const SystemProbe probe(tools.path());
  EXPECT_EQ(probe.run_command("fine", {}), "VMware\n");
  EXPECT_EQ(probe.run_command("empty", {}), "");
  // Output alone is not enough: a non-zero status, death by a signal, text that is not UTF-8 or a
  // tool that is not found all give nothing.
  EXPECT_EQ(probe.run_command("failing", {}), std::nullopt);
  EXPECT_EQ(probe.run_command("killed", {}), std::nullopt);
  EXPECT_EQ(probe.run_command("latin1", {}), std::nullopt);
  EXPECT_EQ(probe.run_command("missing", {}), std::nullopt);
  // No shell between: the arguments arrive as they are.
  EXPECT_EQ(probe.run_command("arguments", {"-n", "a b;$(x)", "*"}),
            tools.path() + "/arguments|-n|a b;$(x)|*|");
}

// A mebibyte of x goes to standard error before a mebibyte of y to standard output, far more than
// a pipe holds, so the call returns only if error writes cannot stall the tool and output is read
// as it comes.
TEST(HostsenseSystemProbe, DrainsLargeOutputAndDiscardsLargeErrors) {
  const ToolFolder tools;
  tools.add("chatty", "/usr/bin/head -c 1048576 /dev/zero | /usr/bin/tr '\\0' x >&2; "
                      "/usr/bin/head -c 1048576 /dev/zero | /usr/bin/tr '\\0' y");
  const std::optional<std::string> output = SystemProbe(tools.path()).run_command("chatty", {});
  ASSERT_TRUE(output);
  // 1 << 20 is the 1048576 bytes head writes, all y: none of the error text is mixed in.
  EXPECT_EQ(*output, std::string(1 << 20, 'y'));
}

TEST(HostsenseSystemProbe, ToolsGetTheNullDeviceAndDefaultSignals) {
  const ToolFolder tools;
  // Reads standard input to its end: it would block on an inherited terminal or pipe.
  tools.add("reader", "/usr/bin/wc -c");
  tools.add("sigpipe", "/usr/bin/grep SigIgn /proc/self/status");
  const SystemProbe probe(tools.path());
  ::signal(SIGPIPE, SIG_IGN);
  // wc -c counts 0 bytes, so the tool's standard input was at its end at once rather than this
  // process's input.
  EXPECT_EQ(probe.run_command("reader", {}), "0\n");
  const std::optional<std::string> ignored = probe.run_command("sigpipe", {});
  ASSERT_TRUE(ignored);
  // The SigIgn line is a tab and then a hex mask; signal n is bit n - 1, so SIGPIPE, 13 on Linux,
  // is bit 12, 0x1000.
  const unsigned long long mask = std::stoull(ignored->substr(ignored->find('\t') + 1), nullptr, 16);
  EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << *ignored;
  ::signal(SIGPIPE, SIG_DFL);
}

// The running tool logs its first two arguments and lists pid 1, a process other than this one;
// the stopped tool exits 1 and lists nothing.
TEST(HostsenseSystemProbe, ProcessRunningIsPgrepsStatus) {
  const ToolFolder running, stopped;
  const std::string log = running.path() + "/calls";
  running.add("pgrep", "printf '%s %s\\n' \"$1\" \"$2\" >> " + log + "; echo 1");
  stopped.add("pgrep", "exit 1");
  EXPECT_TRUE(SystemProbe(running.path()).process_running("vmtoolsd"));
  EXPECT_FALSE(SystemProbe(stopped.path()).process_running("vmtoolsd"));
  // An empty PATH value finds no pgrep, and process_running answers false rather than failing.
  EXPECT_FALSE(SystemProbe("").process_running("vmtoolsd"));
  std::ifstream calls(log);
  std::string call;
  std::getline(calls, call);
  // The log shows process_running called pgrep with -f and then the name.
  EXPECT_EQ(call, "-f vmtoolsd");
}

// Another run of this program beside the test: a child that goes on without an
// exec, with a tool of its own that stays running until the end of the test.
class OtherRun {
 public:
  // The child makes no exec, so it is still this program; it spawns /bin/sleep 30, writes its pid
  // into the pipe and waits for it. tool_ stays -1 when the pipe, fork or read fails.
  OtherRun() {
    int ends[2];
    if (::pipe(ends) != 0) return;
    run_ = ::fork();
    if (run_ == 0) {
      ::close(ends[0]);
      char name[] = "sleep", seconds[] = "30";
      char* argv[] = {name, seconds, nullptr};
      pid_t tool = 0;
      // Any failure ends the child without writing, which the parent sees as a short read.
      if (::posix_spawn(&tool, "/bin/sleep", nullptr, nullptr, argv, environ) != 0) ::_exit(1);
      if (::write(ends[1], &tool, sizeof tool) != sizeof tool) ::_exit(1);
      ::waitpid(tool, nullptr, 0);
      ::_exit(0);
    }
    ::close(ends[1]);
    // The parent closed its write end first, so a child that exits without writing makes read
    // return 0 instead of blocking.
    if (run_ < 0 || ::read(ends[0], &tool_, sizeof tool_) != sizeof tool_) tool_ = -1;
    ::close(ends[0]);
  }
  // Not copyable: the destructor kills and reaps these pids, and two owners would do it twice.
  OtherRun(const OtherRun&) = delete;
  OtherRun& operator=(const OtherRun&) = delete;
  // The sleep is killed first so the child's waitpid returns and it exits; reaping the child first
  // would block for up to 30 seconds.
  ~OtherRun() {
    if (tool_ > 0) ::kill(tool_, SIGKILL);
    if (run_ > 0) ::waitpid(run_, nullptr, 0);
  }
  pid_t run() const { return run_; }
  pid_t tool() const { return tool_; }

 private:
  pid_t run_ = -1;
  pid_t tool_ = -1;
};

// process_running counts the pids pgrep lists except this process, pgrep itself, tools this probe
// started, other runs of this program and their tools; a process started under a shell still
// counts.
TEST(HostsenseSystemProbe, NoHostsenseRunNorAToolOfOneIsAnotherProcess) {
  const ToolFolder tools;
  const std::string sibling_pid = tools.path() + "/sibling_pid", release = tools.path() + "/release";
  // A tool that stays running: before its exec it showed this process's command line.
  tools.add("sibling", "echo $$ > " + sibling_pid + ".new; /bin/mv " + sibling_pid + ".new " + sibling_pid +
                           "; while [ ! -e " + release + " ]; do /bin/sleep 0.01; done");
  const OtherRun other;
  ASSERT_GT(other.tool(), 0);
  // Started under a shell, as a guest's processes are: the shell is no hostsense run.
  ChildProcess shell("/bin/sh", {"-c", "/bin/sleep 30 & echo $!; wait"}, ChildOutput::piped());
  // The pid of the backgrounded sleep, from $!; the shell is its parent.
  const std::string under_shell = shell.readLine();
  ASSERT_FALSE(under_shell.empty());
  const SystemProbe probe(tools.path());
  // run_command blocks in this thread while the sibling waits for the release file, so the sibling
  // is alive as this probe's tool through every case; it writes its pid to a .new file and renames
  // it, so the wait below never reads part of a pid.
  std::thread sibling([&] { probe.run_command("sibling", {}); });
  while (!std::filesystem::exists(sibling_pid)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Each listing becomes pgrep's body: $PPID there is the process that ran pgrep, $$ is pgrep's
  // own pid, ended by the time the listing is judged; one listed pid that counts makes the answer
  // true.
  const struct {
    const char* name;
    std::string listing;  // what pgrep prints
    bool running;
  } cases[] = {
      {"this process", "echo $PPID", false},
      {"pgrep itself, ended", "echo $$", false},
      {"a tool this process started", "/bin/cat " + sibling_pid, false},
      {"another run", "echo " + std::to_string(other.run()), false},
      {"a tool of another run", "echo " + std::to_string(other.tool()), false},
      {"a process under a shell", "echo " + under_shell, true},
      {"another process", "echo 1", true},
      {"this process and another", "echo $PPID; echo $$; echo 1", true},
  };
  for (const auto& c : cases) {
    tools.add("pgrep", c.listing);
    EXPECT_EQ(probe.process_running("vmtoolsd"), c.running) << c.name;
  }
  // The release file ends the sibling's loop, so run_command returns and the join does not hang.
  tools.add_plain("release");
  sibling.join();
  ::kill(std::stoi(under_shell), SIGKILL);
}

// A link counts by its target: a link to a file exists, a link to a missing file does not; the
// probe gets an empty PATH value since it runs no tool.
TEST(HostsenseSystemProbe, PathExistsFollowsSymbolicLinks) {
  const TempDir folder;
  const std::string target = folder.write("target", "");
  std::filesystem::create_symlink(target, folder.path() / "link");
  std::filesystem::create_symlink(folder.path() / "gone", folder.path() / "dangling");
  const SystemProbe probe("");
  EXPECT_TRUE(probe.path_exists(target));
  EXPECT_TRUE(probe.path_exists((folder.path() / "link").string()));
  EXPECT_FALSE(probe.path_exists((folder.path() / "dangling").string()));
  EXPECT_FALSE(probe.path_exists((folder.path() / "missing").string()));
}

// Only an executable file named `name` in an absolute entry is found; empty and relative entries,
// folders, plain files, an empty name and a name holding a path find nothing.
TEST(HostsensePathSearch, OnlyAbsoluteFoldersAndExecutableFilesCount) {
  const ToolFolder first, second;
  const std::string found = second.add("tool", "exit 0");
  first.add("other", "exit 0");
  // First in the search order but a folder, so the search goes on to second's file.
  std::filesystem::create_directory(first.path() + "/tool");  // a folder of that name is skipped
  first.add_plain("plain");
  const struct {
    std::string path_value;
    std::string name;
    std::optional<std::string> expected;
  } cases[] = {
      {first.path() + ":" + second.path(), "tool", found},
      {":" + second.path(), "tool", found},
      {second.path() + "/", "tool", found},
      {"", "tool", std::nullopt},
      {".:bin:" + first.path(), "tool", std::nullopt},
      {first.path(), "plain", std::nullopt},
      {second.path(), "", std::nullopt},
      {second.path(), "../" + std::filesystem::path(second.path()).filename().string() + "/tool",
       std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_in_path(c.name, c.path_value), c.expected) << c.path_value;
}

TEST(HostsensePathSearch, TheWorkingFolderIsNeverSearched) {
  const ToolFolder here;
  here.add("sysctl", "echo planted");
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(here.path());
  EXPECT_EQ(find_in_path("sysctl", ":."), std::nullopt);
  EXPECT_EQ(SystemProbe("::.").run_command("sysctl", {}), std::nullopt);
  // EXPECT_EQ does not return on failure, so a failed check still restores the working folder.
  std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace korvo::hostsense
