#include "identity-probe/system_process_table.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "common/process_parent.h"

namespace korvo::hostsense {
namespace {

std::optional<SystemProcessTable::FileIdentity> executable_of(pid_t pid) {
  struct stat status;
  if (pid <= 0 || ::stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &status) != 0) return std::nullopt;
  return SystemProcessTable::FileIdentity{status.st_dev, status.st_ino};
}

}  // namespace

SystemProcessTable::SystemProcessTable(pid_t program_of) : this_program_(executable_of(program_of)) {}

bool SystemProcessTable::runs_this_program(pid_t pid) const {
  return this_program_ && executable_of(pid) == this_program_;
}

std::optional<pid_t> SystemProcessTable::parent_of(pid_t pid) const { return process_parent(pid); }

bool SystemProcessTable::has_ended(pid_t pid) const {
  // kill() takes 0 and below for groups.
  return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace korvo::hostsense
