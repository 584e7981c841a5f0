// The process table as /proc shows it. Another user's processes do not show
// their executable, so they never count as hostsense runs. Any thread.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <optional>

#include "identity-probe/process_table.h"

namespace korvo::hostsense {

class SystemProcessTable : public ProcessTable {
 public:
  // Hostsense's executable is the one `program_of` runs: this process's, or
  // for tests another's.
  explicit SystemProcessTable(pid_t program_of = ::getpid());

  bool runs_this_program(pid_t pid) const override;
  std::optional<pid_t> parent_of(pid_t pid) const override;
  bool has_ended(pid_t pid) const override;

  // The executable file by device and inode: the same file under any path.
  struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
  };

 private:
  std::optional<FileIdentity> this_program_;
};

}  // namespace korvo::hostsense
