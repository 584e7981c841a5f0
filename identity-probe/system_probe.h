// The detectors' probe on the real system: tools found through PATH and run
// without a shell, their output read back, paths looked up. Thread-safe: the
// detector threads share one instance.
#pragma once

#include <string>

#include "identity-probe/probe.h"

namespace korvo::hostsense {

// What run_command gives for a tool that ran: its output, only after status 0
// and only when it is UTF-8.
std::optional<std::string> tool_output_text(bool exited_zero, std::string output);

class SystemProbe : public Probe {
 public:
  // `path_value` is the PATH the tools are looked up in.
  explicit SystemProbe(std::string path_value) : path_value_(std::move(path_value)) {}

  std::optional<std::string> run_command(std::string_view program,
                                         const std::vector<std::string>& arguments) const override;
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
};

}  // namespace korvo::hostsense
