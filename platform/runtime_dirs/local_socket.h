// Sequenced-packet sockets on paths in private folders of the runtime folder:
// one listening, bound in place of a socket file that a server now gone left
// behind, and one connected to such a listener. Both report their senders'
// credentials. Used by the stand-ins that serve and call other processes of
// this user; whom to trust stays the caller's check. Any thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "common/unique_fd.h"
#include "platform/runtime_dirs/fs_result.h"

namespace korvo::platform {

// Non-blocking, private (0600). Anything at `path` that is no socket stays
// and fails the bind.
FsResult<UniqueFd> listenOnLocalSocket(const std::string& path);

// How a connect waits while the listener's backlog is full: until
// `deadline`, or until `cancel` (a descriptor, unless -1) turns readable.
struct RoomWait {
  std::chrono::steady_clock::time_point deadline;
  int cancel = -1;
};

// Non-blocking. ENOENT or ECONNREFUSED: nobody listens there. EAGAIN: the
// listener's backlog is full, at once or, with `wait`, still at its
// deadline; ECANCELED: the wait's cancel descriptor turned readable first.
FsResult<UniqueFd> connectToLocalSocket(const std::string& path, std::optional<RoomWait> wait = std::nullopt);

}  // namespace korvo::platform
