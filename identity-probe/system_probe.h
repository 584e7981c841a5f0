// The detectors' probe on the real system: tools found through PATH and run
// without a shell, their output read back, paths looked up. Thread-safe: the
// detector threads share one instance.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "identity-probe/probe.h"
#include "identity-probe/system_process_table.h"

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
  // pgrep -f also matches hostsense runs whose arguments name the process,
  // this one included, and the tools runs start: another run's pgrep asking
  // for the same name, or any tool before its exec. None of them counts.
  bool process_running(std::string_view name) const override;
  bool path_exists(const std::string& path) const override;

 private:
  struct ToolRun {
    bool exited_zero = false;
    std::string output;
  };
  // Nothing when the program was not found or could not be started.
  std::optional<ToolRun> run_tool(std::string_view program,
                                  const std::vector<std::string>& arguments) const;

  std::string path_value_;
  SystemProcessTable process_table_;
};

}  // namespace korvo::hostsense
