#include "identity-probe/process_table.h"

namespace korvo::hostsense {

bool is_hostsense_or_gone(pid_t pid, const ProcessTable& table) {
  using Program = ProcessTable::Program;
  // A run that ended shows no program: its parent, the app, would not tell it apart.
  const Program program = table.program_of(pid);
  if (program == Program::THIS_ONE || program == Program::NONE) return true;
  // hostsense starts nothing but its tools.
  if (const std::optional<pid_t> parent = table.parent_of(pid)) return table.program_of(*parent) == Program::THIS_ONE;
  // No parent to read: asked again, it may have ended in between.
  return table.program_of(pid) == Program::NONE;
}

}  // namespace korvo::hostsense
