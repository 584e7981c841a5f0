// What hostsense asks of the process table about a process pgrep listed, to
// tell a guest's process from a hostsense run and the tools runs start.
// SystemProcessTable answers from the system; tests answer with their own.
// Any thread.
#pragma once

#include <sys/types.h>

#include <optional>

namespace korvo::hostsense {

class ProcessTable {
 public:
  virtual ~ProcessTable() = default;

  enum class Program {
    THIS_ONE,  // the very executable file this process runs: a hostsense run, or a child of one before its exec
    ANOTHER,
    HIDDEN,  // not shown to this process: another user's
    NONE,    // no program any more: the process has ended, is ending or is a zombie
  };
  virtual Program program_of(pid_t pid) const = 0;
  // Its parent, while the process or its zombie is there to ask.
  virtual std::optional<pid_t> parent_of(pid_t pid) const = 0;
};

// A hostsense run (this one included), a tool any run started, or a process
// that ended since it was listed: none of them is a guest's running process. A
// guest's process would have to run hostsense's own executable, or be started
// by it, to be left out.
bool is_hostsense_or_gone(pid_t pid, const ProcessTable& table);

}  // namespace korvo::hostsense
