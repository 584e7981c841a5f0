// Where a process takes its Apple events: a listening socket named after its
// process id in a private folder of the runtime folder. Used by the sending
// and the receiving side; any thread.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/runtime_dirs/fs_result.h"

namespace korvo::platform {

// For the receiver: the folder is made when missing.
FsResult<std::string> appleEventSocketPath(pid_t process);
// For a sender: only when the folder exists.
FsResult<std::string> existingAppleEventSocketPath(pid_t process);

}  // namespace korvo::platform
