#include "platform/notifications/notify_transport.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "platform/runtime_dirs/peer_credentials.h"
#include "platform/runtime_dirs/runtime_dirs.h"
#include "platform/runtime_dirs/socket_address.h"
#include "platform/runtime_dirs/socket_room.h"

namespace korvo::platform {
namespace {

constexpr std::string_view kSocketSuffix = ".sock";
constexpr int kMaxMessagesPerRead = 64;
constexpr int kBindAttempts = 8;
// What one post may spend in all waiting for full observer queues: a live
// observer's listener makes room well within it.
constexpr std::chrono::milliseconds kFullQueueWait{200};

using Deadline = std::chrono::steady_clock::time_point;

// Unique among live observers even when a dead process with our pid left a file.
std::string socketFileName() {
  static thread_local std::mt19937 random{std::random_device{}()};
  std::array<char, 48> name{};
  std::snprintf(name.data(), name.size(), "%d-%08x.sock", static_cast<int>(::getpid()),
                static_cast<unsigned>(random()));
  return name.data();
}

// A refused send means nobody is bound there any more; only a socket file is
// removed, whatever else someone named "*.sock" stays.
bool unlinkStaleSocket(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

enum class SendOutcome { kDelivered, kObserverGone, kObserverClosed, kTimedOut, kStillFull, kDropped };

// With `mayWait` false, a full queue answers kStillFull at once.
SendOutcome sendRecord(int sender, const sockaddr_un& address, std::string_view record,
                       bool mayWait, Deadline deadline) {
  // Connected, so that a wait can tell when this observer's queue has room.
  if (::connect(sender, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    if (errno == ECONNREFUSED) return SendOutcome::kObserverGone;
    return errno == ENOENT ? SendOutcome::kObserverClosed : SendOutcome::kDropped;
  }
  for (;;) {
    if (::send(sender, record.data(), record.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) {
      return SendOutcome::kDelivered;
    }
    if (errno == ECONNREFUSED) return SendOutcome::kObserverGone;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return SendOutcome::kDropped;
    if (!mayWait) return SendOutcome::kStillFull;
    // A socket left no time by the ones before it had no chance to make room.
    if (std::chrono::steady_clock::now() >= deadline) return SendOutcome::kDropped;
    if (!waitForRoom(sender, deadline)) return SendOutcome::kTimedOut;
  }
}

using Names = std::set<std::string, std::less<>>;

// The names of the observer sockets, per folder, that a wait ran out on: posts of any thread
// send to them only when they have room, until one send gets through.
class StuckSockets {
 public:
  static StuckSockets& shared() {
    static auto* const stuck = new StuckSockets;  // never destroyed: posts may run at exit
    return *stuck;
  }

  Names of(const std::filesystem::path& folder) {
    std::lock_guard lock(mutex_);
    auto it = byFolder_.find(folder);
    return it == byFolder_.end() ? Names{} : it->second;
  }

  // What one post found; names it did not see have gone from the folder.
  void replace(const std::filesystem::path& folder, Names names) {
    std::lock_guard lock(mutex_);
    if (names.empty()) {
      byFolder_.erase(folder);
    } else {
      byFolder_[folder] = std::move(names);
    }
  }

 private:
  std::mutex mutex_;
  std::map<std::filesystem::path, Names> byFolder_;
};

FsResult<std::string> channelFolder(std::string_view channel) {
  auto root = runtimeSubdirectory("korvo-notify");
  if (!root) return root.error();
  return privateSubdirectory(*root, channel);
}

}  // namespace

FsResult<FanOutResult> postToChannel(std::string_view channel, const NotificationMessage& message) {
  auto folder = channelFolder(channel);
  if (!folder) return folder.error();
  return fanOutNotification(*folder, message);
}

FsResult<NotifySocket> NotifySocket::bindInChannel(std::string_view channel) {
  auto folder = channelFolder(channel);
  if (!folder) return folder.error();
  return bindIn(*folder);
}

FsResult<FanOutResult> fanOutNotification(const std::filesystem::path& folder,
                                          const NotificationMessage& message) {
  const auto record = encodeNotificationMessage(message);
  if (!record) return FsError{EINVAL, folder, "notification cannot be encoded"};
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) return FsError{errno, folder, "opendir"};
  const Deadline deadline = std::chrono::steady_clock::now() + kFullQueueWait;
  const Names stuckBefore = StuckSockets::shared().of(folder);
  Names stuck;
  FanOutResult result;
  std::optional<FsError> failed;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (name.size() <= kSocketSuffix.size() || !name.ends_with(kSocketSuffix)) continue;
    const std::filesystem::path path = folder / name;
    const auto address = socketAddress(path);
    if (!address) continue;
    const UniqueFd sender(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (sender.get() < 0) {
      failed = FsError{errno, folder, "socket"};
      break;
    }
    const bool mayWait = !stuckBefore.contains(name);
    switch (sendRecord(sender.get(), *address, *record, mayWait, deadline)) {
      case SendOutcome::kDelivered:
        ++result.delivered;
        break;
      case SendOutcome::kObserverGone:
        if (unlinkStaleSocket(path)) ++result.staleRemoved;
        break;
      case SendOutcome::kObserverClosed:  // while we listed the folder
        break;
      case SendOutcome::kTimedOut:
        // Dropping is right here: the platform's centers, too, drop or coalesce
        // what an observer too busy to read leaves no room for.
        ++result.dropped;
        stuck.emplace(name);
        break;
      case SendOutcome::kStillFull:
        ++result.skipped;
        stuck.emplace(name);
        break;
      case SendOutcome::kDropped:
        ++result.dropped;
        break;
    }
  }
  ::closedir(directory);
  if (failed) return *failed;  // the sockets not reached stay as they were
  StuckSockets::shared().replace(folder, std::move(stuck));
  return result;
}

FsResult<NotifySocket> NotifySocket::bindIn(const std::filesystem::path& folder) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return FsError{errno, folder, "socket"};
  const int on = 1;
  if (::setsockopt(fd.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0) {
    return FsError{errno, folder, "setsockopt SO_PASSCRED"};
  }
  for (int attempt = 1;; ++attempt) {
    std::filesystem::path path = folder / socketFileName();
    const auto address = socketAddress(path);
    if (!address) return FsError{ENAMETOOLONG, path, "socket path"};
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0) {
      ::chmod(path.c_str(), 0600);
      return NotifySocket(std::move(fd), std::move(path));
    }
    if (errno != EADDRINUSE || attempt == kBindAttempts) return FsError{errno, path, "bind"};
  }
}

NotifySocket::~NotifySocket() {
  if (fd_.get() >= 0) ::unlink(path_.c_str());
}

std::vector<NotificationMessage> NotifySocket::receivePending() {
  std::vector<NotificationMessage> messages;
  std::array<char, kMaxNotificationMessageSize + 1> buffer{};
  for (int read = 0; read < kMaxMessagesPerRead; ++read) {
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(ucred))> control{};
    iovec data{buffer.data(), buffer.size()};
    msghdr header{};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    header.msg_control = control.data();
    header.msg_controllen = control.size();
    const ssize_t size = ::recvmsg(fd_.get(), &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (size < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Truncated data is over the bound; truncated control data means the
    // sender attached more than credentials.
    if ((header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 || !messageSentByOurUser(header)) continue;
    if (auto message = decodeNotificationMessage({buffer.data(), static_cast<std::size_t>(size)})) {
      messages.push_back(std::move(*message));
    }
  }
  return messages;
}

}  // namespace korvo::platform
