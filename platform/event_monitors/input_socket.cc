/*
 * Finds the input server's socket and moves single text records over connected sockets without
 * blocking. Connecting checks that the listening peer runs as this user. Sending and receiving
 * retry only on EINTR, and they report a full or empty socket as a failure or as absence rather
 * than as a closed peer.
 */
#include "platform/event_monitors/input_socket.h"

#include <sys/socket.h>

#include <array>
#include <cerrno>

#include "platform/event_monitors/input_message.h"
#include "platform/runtime_dirs/local_socket.h"
#include "platform/runtime_dirs/peer_credentials.h"
#include "platform/runtime_dirs/runtime_dirs.h"

namespace korvo::platform {

FsResult<std::string> inputServerSocketPath(bool create) {
  // Only the server creates the private folder; a lookup without `create` fails when the folder
  // does not exist yet.
  auto folder = create ? runtimeSubdirectory("korvo-input") : existingRuntimeSubdirectory("korvo-input");
  if (!folder) return folder.error();
  return *folder + "/server.sock";
}

std::optional<UniqueFd> connectToInputServer(const std::string& path) {
  auto fd = connectToLocalSocket(path);
  // A socket whose peer is another user is given up, exactly as if no server were there.
  if (!fd || !connectedPeerIsOurUser(fd->get())) return std::nullopt;
  return std::move(fd).value();
}

bool sendInputRecord(int fd, std::string_view record) {
  for (;;) {
    // MSG_NOSIGNAL turns writing to a closed peer into an error return instead of SIGPIPE. Any
    // send that does not take the whole record at once, including EAGAIN on a full socket, is
    // reported as false.
    if (::send(fd, record.data(), record.size(), MSG_DONTWAIT | MSG_NOSIGNAL) ==
        static_cast<ssize_t>(record.size())) {
      return true;
    }
    if (errno != EINTR) return false;
  }
}

std::optional<std::string> receiveInputRecord(int fd, bool& closed) {
  // One byte beyond the limit lets an overlong record show up as a size over kMaxInputMessageSize,
  // e.g. 129. Such a record is answered as an empty text, which the decoder refuses.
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
    // An empty socket is not a close: nothing waits, and `closed` stays false.
    if (errno == EAGAIN) return std::nullopt;
  }
}

}  // namespace korvo::platform
