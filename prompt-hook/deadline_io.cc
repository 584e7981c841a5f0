/*
 * Each system call loops until it completes, retrying on EINTR and turning EAGAIN into a poll() on
 * the same descriptor through wait_ready. wait_ready recomputes the timeout from the optional
 * deadline on every pass. send_all, write_all and read_some differ only in the readiness they wait
 * for and whether a deadline bounds it. read_to_end repeats read_some without a deadline up to a
 * byte limit.
 */
#include "prompt-hook/deadline_io.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace korvo::promptlink {
namespace {

// No deadline means -1, poll's unbounded wait. Rounding up makes 0.4 ms left a 1 ms wait rather
// than an instant timeout, and a passed deadline gives 0, so poll still checks once.
int remaining_ms(std::optional<Deadline> deadline) {
  if (!deadline) return -1;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

std::optional<Failure> wait_ready(int fd, short events, std::optional<Deadline> deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    int ready = poll(&entry, 1, remaining_ms(deadline));
    if (ready > 0) return std::nullopt;
    if (ready == 0) return Failure{"timeout"};
    // On EINTR the loop polls again with a freshly computed, shorter timeout.
    if (errno != EINTR) return system_failure("poll", errno);
  }
}

std::optional<Failure> send_all(int fd, std::string_view bytes, Deadline deadline) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a closed peer an EPIPE failure instead of raising SIGPIPE.
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n == 0) {
      return Failure{"send: no bytes accepted"};
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (auto failure = wait_ready(fd, POLLOUT, deadline)) return failure;
    } else if (errno != EINTR) {
      return system_failure("send", errno);
    }
  }
  return std::nullopt;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (wait_ready(fd, POLLOUT, std::nullopt)) return false;
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

Result<size_t> read_some(int fd, std::span<char> buffer, std::optional<Deadline> deadline) {
  // Waiting first keeps the deadline even on a descriptor in blocking mode.
  if (deadline) {
    if (auto failure = wait_ready(fd, POLLIN, deadline)) return *failure;
  }
  for (;;) {
    ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (auto failure = wait_ready(fd, POLLIN, deadline)) return *failure;
    } else if (errno != EINTR) {
      return system_failure("read", errno);
    }
  }
}

Result<std::string> read_to_end(int fd, size_t limit) {
  std::string text;
  char chunk[65536];
  while (text.size() < limit) {
    // With limit 2049, the first read asks for min(65536, 2049) bytes; later reads ask only for
    // what is left, so the text never exceeds the limit.
    const size_t wanted = std::min(sizeof(chunk), limit - text.size());
    Result<size_t> n = read_some(fd, {chunk, wanted}, std::nullopt);
    if (auto* failure = std::get_if<Failure>(&n)) return *failure;
    if (std::get<size_t>(n) == 0) break;
    text.append(chunk, std::get<size_t>(n));
  }
  return text;
}

}  // namespace korvo::promptlink
