// Opens folders and files that only this user may use: never through a symbolic
// link, and refused unless owned by this user with no group or other access.
// Used by the stand-ins for everything they keep on disk; any thread.
#pragma once

#include <string>

#include "platform/runtime_dirs/fs_result.h"
#include "common/unique_fd.h"

namespace korvo::platform {

// Opens an existing folder read-only (for openat, fsync).
// Refusals: ELOOP for a symlink, ENOTDIR for anything else that is not a folder,
// EPERM for another owner or a mode with group or other bits.
FsResult<UniqueFd> openPrivateDirectory(const std::string& path);

// Opens a file with `flags` (O_RDONLY, O_RDWR | O_CREAT, ...); O_NOFOLLOW and
// O_CLOEXEC are always added, and O_CREAT creates it 0600.
// Refusals: ELOOP for a symlink, EISDIR for a folder, EINVAL for anything else that is
// not a regular file (a FIFO is refused, not waited on), EPERM as for folders.
FsResult<UniqueFd> openPrivateFile(const std::string& path, int flags);

}  // namespace korvo::platform
