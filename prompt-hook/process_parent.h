// The parent of a process as the kernel reports it in /proc/<pid>/stat; one
// reader serves promptlink and hostsense.
#pragma once

#include "common/process_parent.h"

namespace korvo::promptlink {

using korvo::parse_stat_parent;
using korvo::process_parent;

}  // namespace korvo::promptlink
