// A private file that writers replace whole: read in one go, written under an
// exclusive lock on <path>.lock through <path>.tmp and a rename, so readers never
// see half a file and need no lock. Used by the stores kept on disk; any thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/unique_fd.h"
#include "platform/runtime_dirs/fs_result.h"

namespace korvo::platform {

// Whether a replaced file must survive a crash of the machine, or only of a writer.
enum class Durability { kSessionOnly, kSynced };

// The whole file, or nothing when it does not exist; refused as openPrivateFile refuses.
FsResult<std::optional<std::string>> readPrivateFile(const std::string& path);

// Waits for the exclusive lock on <path>.lock (created 0600 when missing), held
// until the answered descriptor closes.
FsResult<UniqueFd> lockPrivateFile(const std::string& path);

// As lockPrivateFile, but gives up with ETIMEDOUT once `wait` has passed, for
// callers that must answer while another process holds the lock, stalled or
// stopped. The lock is polled: there is no order among waiters.
FsResult<UniqueFd> lockPrivateFileWithin(const std::string& path, std::chrono::milliseconds wait);

// Writes `text` to <path>.tmp (replacing whatever a dead writer left there) and
// renames it over `path`. kSynced also fsyncs the file before the rename and the
// folder after it. Call it under lockPrivateFile(path). On failure no temporary
// file is left and `path` is as it was (unless only the folder fsync failed).
std::optional<FsError> replacePrivateFile(const std::string& path, std::string_view text,
                                          Durability durability);

}  // namespace korvo::platform
