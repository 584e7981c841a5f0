/*
 * Runs one detached thread that polls a wake-up eventfd together with whatever descriptor the
 * owner's socketFd answers, calling drain after each return from poll. start creates the eventfd
 * before the thread; wake writes to it so a blocked poll returns and the next loop asks for the
 * descriptor again.
 */
#include "platform/notifications/notify_listener.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace korvo::platform {

std::optional<FsError> NotifyListener::start() {
  // A valid wake_ marks the thread as started, so a second start does nothing.
  if (wake_.get() < 0) {
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (wake.get() < 0) return FsError{errno, {}, "eventfd for the notification listener"};
    wake_ = std::move(wake);
    try {
      std::thread listener([this] { listen(); });
      id_ = listener.get_id();
      listener.detach();
    } catch (const std::system_error& failed) {
      // Not started: a later start tries again.
      wake_.reset();
      return FsError{failed.code().value(), {}, "thread for the notification listener"};
    }
  }
  return std::nullopt;
}

void NotifyListener::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(wake_.get(), &one, sizeof(one));
}

void NotifyListener::listen() {
  for (;;) {
    const int socketFd = socketFd_();
    pollfd watched[] = {{wake_.get(), POLLIN, 0}, {socketFd, POLLIN, 0}};
    // Only the eventfd is polled while socketFd answers -1; a failed poll such as EINTR just
    // loops.
    if (::poll(watched, socketFd >= 0 ? 2 : 1, -1) < 0) continue;
    if ((watched[0].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      // Reading resets the eventfd counter, so the next poll blocks again instead of returning at
      // once.
      [[maybe_unused]] const auto read = ::read(wake_.get(), &count, sizeof(count));
    }
    drain_();
  }
}

}  // namespace korvo::platform
