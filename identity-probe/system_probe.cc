/*
 * Runs the detectors' tools without a shell. run_tool finds the program with find_in_path, spawns
 * it with posix_spawn, reads its standard output through a close-on-exec pipe, and then reaps that
 * child alone. run_command keeps the output only for status 0 and UTF-8 text. process_running runs
 * pgrep -f and counts a listed pid only when the process table does not claim it as hostsense or
 * gone. SpawnAttributes and SpawnFileActions each destroy their spawn setup object when the
 * spawn's block ends.
 */
#include "identity-probe/system_probe.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "common/unique_fd.h"
#include "common/utf8.h"
#include "identity-probe/path_search.h"

extern char** environ;

namespace korvo::hostsense {
namespace {

// The child starts with every signal at its default and none blocked: an
// ignored SIGPIPE, like hostsense's own, would survive exec.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attributes_);
    sigset_t signals;
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes_, &signals);
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes_, &signals);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// Standard input from the null device, output into `output`, errors discarded.
class SpawnFileActions {
 public:
  explicit SpawnFileActions(int output) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // dup2 leaves close-on-exec off the copy, so the pipe's write end reaches the tool only as its
    // standard output.
    posix_spawn_file_actions_adddup2(&actions_, output, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

void read_to_end(int fd, std::string& output) {
  char buffer[4096];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      output.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      return;
    }
  }
}

// Waits for this child only: another detector thread's children are its own.
int wait_for(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

std::optional<SystemProbe::ToolRun> SystemProbe::run_tool(
    std::string_view program, const std::vector<std::string>& arguments) const {
  const std::optional<std::string> executable = find_in_path(program, path_value_);
  if (!executable) return std::nullopt;
  // Close-on-exec, so that no other thread's child holds this pipe open.
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);

  std::string name(program);
  // argv[0] is the name as given, not the path that was found; the arguments are copied because
  // argv needs non-const char pointers.
  std::vector<char*> argv{name.data()};
  std::vector<std::string> copies(arguments);
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t child = 0;
  {
    // Both helpers live only for the spawn call; the file actions take the write end's descriptor
    // number, not its ownership.
    const SpawnFileActions actions(write_end.get());
    const SpawnAttributes attributes;
    if (::posix_spawn(&child, executable->c_str(), actions.get(), attributes.get(), argv.data(), environ) != 0) {
      return std::nullopt;
    }
  }
  // The parent's write end is closed before reading; otherwise the read would never see end of
  // input, because this process would still hold the pipe open.
  write_end.reset();
  ToolRun run;
  read_to_end(read_end.get(), run.output);
  const int status = wait_for(child);
  // A child killed by a signal, or a failed wait, counts as not exiting zero, but its output is
  // still returned.
  run.exited_zero = status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

std::optional<std::string> tool_output_text(bool exited_zero, std::string output) {
  if (!exited_zero || !is_valid_utf8(output)) return std::nullopt;
  return output;
}

std::optional<std::string> SystemProbe::run_command(std::string_view program,
                                                    const std::vector<std::string>& arguments) const {
  std::optional<ToolRun> run = run_tool(program, arguments);
  if (!run) return std::nullopt;
  return tool_output_text(run->exited_zero, std::move(run->output));
}

bool lists_another_process(std::string_view listing, const std::function<bool(pid_t)>& ours) {
  while (!listing.empty()) {
    const std::size_t end = listing.find('\n');
    const std::string_view line = listing.substr(0, end);
    pid_t pid = 0;
    // The whole line must parse as a positive pid: "123 x", "-5" and an empty line name no
    // process.
    const auto [parsed, error] = std::from_chars(line.data(), line.data() + line.size(), pid);
    if (error == std::errc() && parsed == line.data() + line.size() && pid > 0 && !ours(pid)) return true;
    if (end == std::string_view::npos) break;
    listing.remove_prefix(end + 1);
  }
  return false;
}

bool SystemProbe::process_running(std::string_view name) const {
  const std::optional<ToolRun> run = run_tool("pgrep", {"-f", std::string(name)});
  // A pgrep that ran but exited nonzero, as it does when nothing matched, means no process.
  if (!run || !run->exited_zero) return false;
  return lists_another_process(run->output,
                               [this](pid_t pid) { return is_hostsense_or_gone(pid, process_table_); });
}

bool SystemProbe::path_exists(const std::string& path) const {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

}  // namespace korvo::hostsense
