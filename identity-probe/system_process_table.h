// The process table as /proc shows it: a process's program is its executable
// file, which another user's processes do not show. Any thread.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <optional>

#include "identity-probe/process_table.h"

namespace korvo::hostsense {

class SystemProcessTable : public ProcessTable {
 public:
  // This program is the executable file `program_of` runs: this process's, or
  // for tests another's.
  explicit SystemProcessTable(pid_t program_of = ::getpid());

  Program program_of(pid_t pid) const override;
  std::optional<pid_t> parent_of(pid_t pid) const override;

  // By device and inode: the same file under any path.
  struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
  };

 private:
  std::optional<FileIdentity> this_program_;
};

}  // namespace korvo::hostsense
