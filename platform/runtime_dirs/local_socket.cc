/*
 * Makes AF_UNIX sequenced-packet sockets that are non-blocking and close-on-exec, with SO_PASSCRED
 * set, and either binds and listens on a path or connects to one. Both entry points first check
 * that the path fits a socket address. A connect that meets a full backlog fails at once, unless a
 * RoomWait is given; connectWhenRoom then retries in short polls until it connects, the deadline
 * passes, or the cancel descriptor turns readable.
 */
#include "platform/runtime_dirs/local_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/runtime_dirs/socket_address.h"

namespace korvo::platform {
namespace {

constexpr int kBacklog = 16;
constexpr std::chrono::milliseconds kRoomRetry{10};

FsResult<UniqueFd> makeSocket(const std::string& path) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return FsError::fromErrno(path, "socket");
  const int on = 1;
  if (::setsockopt(fd.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0) {
    return FsError::fromErrno(path, "setsockopt SO_PASSCRED");
  }
  return fd;
}

// Only the listener's accept wakes a connect waiting in its backlog, and
// nothing else can end that wait early: so the wait tries again every few
// milliseconds instead, watching the cancel descriptor meanwhile.
int connectWhenRoom(int fd, const sockaddr_un& address, const RoomWait& wait) {
  for (;;) {
    // Rounded up, so a remainder under a millisecond still gives one more try instead of a zero
    // timeout.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(wait.deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return EAGAIN;
    pollfd cancel{wait.cancel, POLLIN, 0};
    const int ready = ::poll(&cancel, 1, static_cast<int>(std::min(left, kRoomRetry).count()));
    // Any readiness on the cancel descriptor, including POLLHUP or POLLERR, counts as cancelled;
    // with cancel at -1, poll ignores the entry and only sleeps.
    if (ready > 0) return ECANCELED;
    if (ready < 0 && errno != EINTR) return errno;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return 0;
    if (errno != EAGAIN) return errno;
  }
}

}  // namespace

FsResult<UniqueFd> listenOnLocalSocket(const std::string& path) {
  const auto address = socketAddress(path);
  if (!address) return FsError{ENAMETOOLONG, path, "socket path"};
  auto fd = makeSocket(path);
  if (!fd) return fd.error();
  struct stat status {};
  // lstat keeps a symbolic link from counting as a socket, so a link under the name is left in
  // place.
  if (::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) ::unlink(path.c_str());
  if (::bind(fd->get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
    return FsError::fromErrno(path, "bind");
  }
  // If either step fails, the bound socket file is removed; the error is taken before unlink,
  // which may change errno.
  if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd->get(), kBacklog) != 0) {
    FsError failed = FsError::fromErrno(path, "listen");
    ::unlink(path.c_str());
    return failed;
  }
  return fd;
}

FsResult<UniqueFd> connectToLocalSocket(const std::string& path, std::optional<RoomWait> wait) {
  const auto address = socketAddress(path);
  if (!address) return FsError{ENAMETOOLONG, path, "socket path"};
  auto fd = makeSocket(path);
  if (!fd) return fd.error();
  if (::connect(fd->get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0) return fd;
  // A full backlog shows up as EAGAIN from a non-blocking connect; any other error, or no wait
  // given, ends here.
  if (errno != EAGAIN || !wait) return FsError::fromErrno(path, "connect");
  if (const int error = connectWhenRoom(fd->get(), *address, *wait); error != 0) {
    return FsError{error, path, "connect"};
  }
  return fd;
}

}  // namespace korvo::platform
