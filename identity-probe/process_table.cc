#include "identity-probe/process_table.h"

namespace korvo::hostsense {

bool is_hostsense_or_gone(pid_t pid, const ProcessTable& table) {
  if (table.runs_this_program(pid)) return true;
  // hostsense starts nothing but its tools.
  if (const std::optional<pid_t> parent = table.parent_of(pid)) return table.runs_this_program(*parent);
  return table.has_ended(pid);
}

}  // namespace korvo::hostsense
