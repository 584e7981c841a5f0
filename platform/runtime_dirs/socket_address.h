// The address of a local socket file, for bind and connect: the stand-ins'
// sockets live in private folders of the runtime folder. Any thread.
#pragma once

#include <sys/un.h>

#include <optional>
#include <string>

namespace korvo::platform {

// None when `path` does not fit an address (with its terminating NUL) or holds a NUL.
std::optional<sockaddr_un> socketAddress(const std::string& path);

}  // namespace korvo::platform
