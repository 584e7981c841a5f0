/*
 * Builds a zeroed AF_UNIX address holding `path`, or none for an empty, overlong or NUL-containing
 * path.
 */
#include "platform/runtime_dirs/socket_address.h"

#include <sys/socket.h>

#include <cstring>

namespace korvo::platform {

std::optional<sockaddr_un> socketAddress(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path) || path.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  // The size check left room for size() + 1 bytes, so the terminating NUL is copied as well.
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

}  // namespace korvo::platform
