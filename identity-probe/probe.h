// What the virtual-machine detectors ask of the system: run a tool found
// through PATH, ask pgrep for a process, look for a path. The system's answers
// come from SystemProbe; unit tests answer with their own. Called from the
// detector threads at once, so implementations are thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvo::hostsense {

class Probe {
 public:
  virtual ~Probe() = default;

  // Standard output of `program` run with `arguments`, only when it could be
  // started, exited with status 0 and wrote UTF-8.
  virtual std::optional<std::string> run_command(std::string_view program,
                                                 const std::vector<std::string>& arguments) const = 0;
  // "pgrep -f <name>" exited with status 0 and listed a process that is still
  // there and is neither a hostsense run nor a tool one started.
  virtual bool process_running(std::string_view name) const = 0;
  // The path has status information, symbolic links followed.
  virtual bool path_exists(const std::string& path) const = 0;
};

}  // namespace korvo::hostsense
