// The detectors' probe on the real system: tools found through PATH and run
// without a shell, their output read back, paths looked up. Thread-safe: the
// detector threads share one instance.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "identity-probe/probe.h"

namespace korvo::hostsense {

// What run_command gives for a tool that ran: its output, only after status 0
// and only when it is UTF-8.
std::optional<std::string> tool_output_text(bool exited_zero, std::string output);

// Whether pgrep's listing, one pid a line, names a process that `ours` does not
// claim. Lines that are not a pid name nothing.
bool lists_another_process(std::string_view listing, const std::function<bool(pid_t)>& ours);

class SystemProbe : public Probe {
 public:
  // `path_value` is the PATH the tools are looked up in.
  explicit SystemProbe(std::string path_value) : path_value_(std::move(path_value)) {}

  std::optional<std::string> run_command(std::string_view program,
                                         const std::vector<std::string>& arguments) const override;
  // pgrep -f also matches hostsense itself when its own arguments name the
  // process, and a tool it starts, which shows those arguments until its exec:
  // neither counts.
  bool process_running(std::string_view name) const override;
  bool path_exists(const std::string& path) const override;

 private:
  // The pids of the tools this probe started.
  class StartedTools {
   public:
    // Around each start: `started` gets the pid, or nothing when it failed.
    void starting();
    void started(std::optional<pid_t> pid);
    // After the starts under way, one of which pgrep may have seen before its exec.
    bool contains(pid_t pid);

   private:
    std::mutex mutex_;
    std::condition_variable settled_;
    int starting_ = 0;
    std::set<pid_t> pids_;
  };

  struct ToolRun {
    bool exited_zero = false;
    std::string output;
  };
  // Nothing when the program was not found or could not be started.
  std::optional<ToolRun> run_tool(std::string_view program,
                                  const std::vector<std::string>& arguments) const;

  std::string path_value_;
  mutable StartedTools started_tools_;
};

}  // namespace korvo::hostsense
