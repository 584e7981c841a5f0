/*
 * Moves single messages over AF_UNIX sequenced-packet sockets. A send is one packet carrying at
 * most kMaxMachMessageRights descriptors in an SCM_RIGHTS item. A receive reads one packet, with
 * its descriptors and the credentials the kernel attached. Neither ever blocks: waitForMessage
 * polls the socket together with an optional wake descriptor and a deadline, and the caller
 * receives once it reports readable. A truncated message, or one without credentials, is refused
 * and its descriptors are closed.
 */
#include "platform/mach_port/mach_message.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/runtime_dirs/peer_credentials.h"

namespace korvo::platform {
namespace {

// Room for the largest rights item plus one credentials item, since one message can carry both.
constexpr std::size_t kControlBytes = CMSG_SPACE(sizeof(int) * kMaxMachMessageRights) + CMSG_SPACE(sizeof(ucred));

// Every descriptor the kernel installed for this message, owned.
std::vector<UniqueFd> takeRights(const msghdr& header) {
  // Each descriptor is wrapped at once, so every one closes when the vector is dropped.
  std::vector<UniqueFd> rights;
  for (cmsghdr* item = CMSG_FIRSTHDR(&header); item != nullptr;
       item = CMSG_NXTHDR(const_cast<msghdr*>(&header), item)) {
    // Credentials and any other items are skipped.
    if (item->cmsg_level != SOL_SOCKET || item->cmsg_type != SCM_RIGHTS) continue;
    // The count is the item's payload over sizeof(int): three descriptors give CMSG_LEN(12) −
    // CMSG_LEN(0) = 12 bytes, so 3.
    const std::size_t count = (item->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int fd = -1;
      // memcpy, because CMSG_DATA need not be aligned for int.
      std::memcpy(&fd, CMSG_DATA(item) + i * sizeof(int), sizeof(int));
      rights.emplace_back(fd);
    }
  }
  return rights;
}

}  // namespace

std::optional<std::pair<UniqueFd, UniqueFd>> makeMessageSocketPair() {
  int ends[2] = {-1, -1};
  // SOCK_SEQPACKET keeps each send a separate packet, so one receive never mixes two messages.
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return std::nullopt;
  // Both ends are wrapped before credentials are enabled, so a failing setsockopt closes both.
  std::pair<UniqueFd, UniqueFd> pair{UniqueFd(ends[0]), UniqueFd(ends[1])};
  if (!enableSenderCredentials(ends[0]) || !enableSenderCredentials(ends[1])) return std::nullopt;
  return pair;
}

bool enableSenderCredentials(int socket) {
  const int on = 1;
  // SO_PASSCRED has the kernel attach the sender's ucred to every message this socket receives.
  return ::setsockopt(socket, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) == 0;
}

SendStatus trySendMachMessage(int socket, std::string_view bytes, std::span<const int> rights) {
  // An empty message is rejected because the receiver reads zero bytes as the peer closing.
  if (bytes.empty() || bytes.size() > kMaxMachMessageBytes || rights.size() > kMaxMachMessageRights) {
    return SendStatus::kFailed;
  }
  iovec data{const_cast<char*>(bytes.data()), bytes.size()};
  msghdr header{};
  header.msg_iov = &data;
  header.msg_iovlen = 1;
  // Sized for the most rights; msg_controllen covers only as many as are sent.
  alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * kMaxMachMessageRights)> control{};
  if (!rights.empty()) {
    header.msg_control = control.data();
    header.msg_controllen = CMSG_SPACE(sizeof(int) * rights.size());
    cmsghdr* item = CMSG_FIRSTHDR(&header);
    item->cmsg_level = SOL_SOCKET;
    item->cmsg_type = SCM_RIGHTS;
    item->cmsg_len = CMSG_LEN(sizeof(int) * rights.size());
    std::memcpy(CMSG_DATA(item), rights.data(), sizeof(int) * rights.size());
  }
  for (;;) {
    // MSG_NOSIGNAL turns a vanished peer into EPIPE, and so kFailed, instead of SIGPIPE;
    // MSG_DONTWAIT turns a full queue into kFull.
    const ssize_t sent = ::sendmsg(socket, &header, MSG_NOSIGNAL | MSG_DONTWAIT);
    // A packet sent only in part is reported as a failure.
    if (sent >= 0) return static_cast<std::size_t>(sent) == bytes.size() ? SendStatus::kSent : SendStatus::kFailed;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return SendStatus::kFull;
    // An interrupted send is retried; any other error fails.
    if (errno != EINTR) return SendStatus::kFailed;
  }
}

bool sendMachMessage(int socket, std::string_view bytes, std::span<const int> rights) {
  return trySendMachMessage(socket, bytes, rights) == SendStatus::kSent;
}

ReceiveResult receiveMachMessage(int socket) {
  ReceiveResult result;
  // The buffer is sized to the maximum so a longer packet sets MSG_TRUNC; it is trimmed to the
  // bytes read once the message is accepted.
  result.message.bytes.resize(kMaxMachMessageBytes);
  iovec data{result.message.bytes.data(), result.message.bytes.size()};
  alignas(cmsghdr) std::array<char, kControlBytes> control{};
  msghdr header{};
  header.msg_iov = &data;
  header.msg_iovlen = 1;
  header.msg_control = control.data();
  header.msg_controllen = control.size();
  ssize_t got = -1;
  do {
    // MSG_CMSG_CLOEXEC sets close-on-exec on received descriptors as they are installed.
    got = ::recvmsg(socket, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    // Any error other than an empty queue is reported as closed.
    result.status = errno == EAGAIN || errno == EWOULDBLOCK ? ReceiveStatus::kNothing : ReceiveStatus::kClosed;
    return result;
  }
  // Senders never send an empty message, so nothing read is the end.
  if (got == 0) {
    result.status = ReceiveStatus::kClosed;
    return result;
  }
  // Rights are taken before the checks, so even a refused message's descriptors are owned and
  // closed.
  result.message.rights = takeRights(header);
  const auto sender = messageSenderCredentials(header);
  // MSG_CTRUNC means control data was cut, which may have dropped descriptors or the credentials.
  if ((header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 || !sender ||
      result.message.rights.size() > kMaxMachMessageRights) {
    // Resetting the message destroys its UniqueFds, which closes the rights.
    result.message = {};
    result.status = ReceiveStatus::kRefused;
    return result;
  }
  result.message.bytes.resize(static_cast<std::size_t>(got));
  result.message.sender = *sender;
  result.status = ReceiveStatus::kMessage;
  return result;
}

WaitResult waitForMessage(int socket, int wake, std::optional<std::chrono::steady_clock::time_point> deadline) {
  for (;;) {
    int timeout = -1;
    if (deadline) {
      // Rounded up, so 0.3 ms left waits 1 ms rather than polling with a zero timeout in a busy
      // loop.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return WaitResult::kTimedOut;
      // Capped at 60 s to fit an int; the loop recomputes what is left, so longer deadlines still
      // hold.
      timeout = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 60'000));
    }
    pollfd entries[2] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
    // With wake at −1, only the socket is polled.
    const int ready = ::poll(entries, wake >= 0 ? 2 : 1, timeout);
    if (ready < 0 && errno != EINTR) return WaitResult::kFailed;
    // An interrupted or timed-out poll loops back, and the deadline check at the top decides
    // whether time is up.
    if (ready <= 0) continue;
    // Wake is checked first, so a wake wins over a socket that is readable at the same time.
    if (wake >= 0 && entries[1].revents != 0) return WaitResult::kWoken;
    // revents also carries POLLHUP and POLLERR, so a hung-up socket reports readable and the
    // following receive sees it closed.
    if (entries[0].revents != 0) return WaitResult::kReadable;
  }
}

}  // namespace korvo::platform
