#include "platform/runtime_dirs/local_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/runtime_dirs/socket_address.h"

namespace korvo::platform {
namespace {

constexpr int kBacklog = 16;

FsResult<UniqueFd> makeSocket(const std::string& path) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return FsError::fromErrno(path, "socket");
  const int on = 1;
  if (::setsockopt(fd.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0) {
    return FsError::fromErrno(path, "setsockopt SO_PASSCRED");
  }
  return fd;
}

// A blocking connect waits while the backlog is full, for as long as the
// send timeout allows; the socket is non-blocking again afterwards.
int connectWaitingForRoom(int fd, const sockaddr_un& address, std::chrono::steady_clock::time_point until) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;
  int error = EAGAIN;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::microseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    const timeval timeout{static_cast<time_t>(left / 1'000'000), static_cast<suseconds_t>(left % 1'000'000)};
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0) {
      error = errno;
      break;
    }
    error = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 ? 0 : errno;
    if (error != EINTR) break;
  }
  const timeval never{};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &never, sizeof never);
  ::fcntl(fd, F_SETFL, flags);
  return error;
}

}  // namespace

FsResult<UniqueFd> listenOnLocalSocket(const std::string& path) {
  const auto address = socketAddress(path);
  if (!address) return FsError{ENAMETOOLONG, path, "socket path"};
  auto fd = makeSocket(path);
  if (!fd) return fd.error();
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) ::unlink(path.c_str());
  if (::bind(fd->get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
    return FsError::fromErrno(path, "bind");
  }
  if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd->get(), kBacklog) != 0) {
    FsError failed = FsError::fromErrno(path, "listen");
    ::unlink(path.c_str());
    return failed;
  }
  return fd;
}

FsResult<UniqueFd> connectToLocalSocket(const std::string& path,
                                        std::optional<std::chrono::steady_clock::time_point> roomBy) {
  const auto address = socketAddress(path);
  if (!address) return FsError{ENAMETOOLONG, path, "socket path"};
  auto fd = makeSocket(path);
  if (!fd) return fd.error();
  if (::connect(fd->get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0) return fd;
  if (errno != EAGAIN || !roomBy) return FsError::fromErrno(path, "connect");
  if (const int error = connectWaitingForRoom(fd->get(), *address, *roomBy); error != 0) {
    return FsError{error, path, "connect"};
  }
  return fd;
}

}  // namespace korvo::platform
