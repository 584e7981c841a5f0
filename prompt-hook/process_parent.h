// The parent of a process as the kernel reports it in /proc/<pid>/stat.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string_view>

namespace korvo::promptlink {

// The parent id from the text of a /proc/<pid>/stat file. The command name in
// field 2 may hold spaces and parentheses, so fields are split after the last ")".
std::optional<pid_t> parse_stat_parent(std::string_view stat_text);

std::optional<pid_t> process_parent(pid_t pid);

}  // namespace korvo::promptlink
