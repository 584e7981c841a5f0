// Where the input server listens, and the sequenced-packet sockets both ends
// use: a socket in a private folder of the user's runtime folder, trusted
// only when the other end is this user. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/unique_fd.h"
#include "platform/runtime_dirs/fs_result.h"

namespace korvo::platform {

// <runtime folder>/korvo-input/server.sock; the folder is made (private) only
// when `create` is set, as the server does.
FsResult<std::string> inputServerSocketPath(bool create);

// A non-blocking connection to the server at `path`, or nothing when nobody
// of this user listens there.
std::optional<UniqueFd> connectToInputServer(const std::string& path);

// Sends one record without waiting; false when it cannot go now.
bool sendInputRecord(int fd, std::string_view record);

// One waiting record: nothing when none waits; an empty text when a record
// was too long (and dropped). `closed` is set when the other end is gone.
std::optional<std::string> receiveInputRecord(int fd, bool& closed);

}  // namespace korvo::platform
