#include "identity-probe/system_process_table.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <variant>

#include "common/process_parent.h"

namespace korvo::hostsense {
namespace {

// The file, or the errno of the look-up.
std::variant<SystemProcessTable::FileIdentity, int> executable_of(pid_t pid) {
  struct stat status;
  if (::stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &status) != 0) return errno;
  return SystemProcessTable::FileIdentity{status.st_dev, status.st_ino};
}

}  // namespace

SystemProcessTable::SystemProcessTable(pid_t program_of) {
  const auto executable = executable_of(program_of);
  if (const auto* file = std::get_if<FileIdentity>(&executable)) this_program_ = *file;
}

ProcessTable::Program SystemProcessTable::program_of(pid_t pid) const {
  const auto executable = executable_of(pid);
  if (const auto* file = std::get_if<FileIdentity>(&executable)) {
    return *file == this_program_ ? Program::THIS_ONE : Program::ANOTHER;
  }
  // The link names no file once the process has given up its memory, on its
  // way out, and not at all once it is gone.
  const int error = std::get<int>(executable);
  return error == ENOENT || error == ESRCH ? Program::NONE : Program::HIDDEN;
}

std::optional<pid_t> SystemProcessTable::parent_of(pid_t pid) const { return process_parent(pid); }

}  // namespace korvo::hostsense
