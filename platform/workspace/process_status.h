// What /proc says about a process: its scheduling state and its start time,
// which together tell a live process from a zombie and from a later process
// that got the same id. Read by the running-applications registry; any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvo::platform {

struct ProcessStatus {
  char state = 0;               // R, S, D, Z, ...
  std::uint64_t startTicks = 0; // clock ticks after boot

  bool isRunning() const { return state != 'Z' && state != 'X' && state != 'x'; }
};

// The text of /proc/<pid>/stat. The command name may hold spaces and
// parentheses, so the fields are counted from its last ')'.
std::optional<ProcessStatus> parseProcessStat(std::string_view text);

// None when the process does not exist (or /proc cannot be read).
std::optional<ProcessStatus> readProcessStatus(pid_t process);

enum class ProcessLiveness {
  kLive,     // it exists, is no zombie, and is the one that started at `startTicks`
  kGone,     // no such process, a zombie, or its id went to a later process
  kUnknown,  // /proc cannot tell now (no descriptors left, no permission, ...)
};

// Only /proc's own answer makes a process gone: a failure to ask is no answer.
ProcessLiveness processLiveness(pid_t process, std::uint64_t startTicks);

}  // namespace korvo::platform
