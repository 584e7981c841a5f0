#include "platform/event_monitors/input_socket.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/event_monitors/input_message.h"
#include "platform/runtime_dirs/peer_credentials.h"
#include "platform/runtime_dirs/runtime_dirs.h"

namespace korvo::platform {

FsResult<std::string> inputServerSocketPath(bool create) {
  auto runtime = create ? runtimeDirectory() : existingRuntimeDirectory();
  if (!runtime) return runtime.error();
  auto folder = create ? privateSubdirectory(*runtime, "korvo-input")
                       : existingPrivateSubdirectory(*runtime, "korvo-input");
  if (!folder) return folder.error();
  return *folder + "/server.sock";
}

std::optional<UniqueFd> connectToInputServer(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof(address.sun_path)) return std::nullopt;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (fd.get() < 0 ||
      ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      !connectedPeerIsOurUser(fd.get())) {
    return std::nullopt;
  }
  return fd;
}

bool sendInputRecord(int fd, std::string_view record) {
  for (;;) {
    if (::send(fd, record.data(), record.size(), MSG_DONTWAIT | MSG_NOSIGNAL) ==
        static_cast<ssize_t>(record.size())) {
      return true;
    }
    if (errno != EINTR) return false;
  }
}

std::optional<std::string> receiveInputRecord(int fd, bool& closed) {
  std::array<char, kMaxInputMessageSize + 1> buffer{};
  for (;;) {
    const ssize_t size = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
    if (size > static_cast<ssize_t>(kMaxInputMessageSize)) return std::string();
    if (size > 0) return std::string(buffer.data(), static_cast<std::size_t>(size));
    // A zero-length record is one too: none is ever sent, so the peer has gone.
    if (size == 0 || (errno != EINTR && errno != EAGAIN)) {
      closed = true;
      return std::nullopt;
    }
    if (errno == EAGAIN) return std::nullopt;
  }
}

}  // namespace korvo::platform
