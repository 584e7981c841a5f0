// Daemon-less transport of notifications between the processes of one user,
// under both notification centers: each observing process binds a datagram
// socket in a shared private folder and a post sends its record to every socket
// there. A NotifySocket belongs to one thread at a time; posts run on any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/notifications/notification_message.h"
#include "platform/runtime_dirs/fs_result.h"
#include "common/unique_fd.h"

namespace korvo::platform {

struct FanOutResult {
  int delivered = 0;     // queued at a live observer socket
  int staleRemoved = 0;  // socket files left by processes that are gone, now unlinked
  int dropped = 0;       // an observer's queue stayed full, or the send failed otherwise
  int skipped = 0;       // an observer's queue was still full since a wait for it ran out
};

// Sends message to every observer socket in folder. The kernel queues only a
// few datagrams per socket, so a post waits for a full queue to make room,
// but no longer than a fraction of a second in all: a stopped or dead
// observer cannot hold the poster. A socket whose wait ran out is not waited
// for again, by any post of this process, until it takes a datagram: a
// stopped observer costs one post the wait, not each. A message that cannot
// be encoded reaches nobody (EINVAL).
FsResult<FanOutResult> fanOutNotification(const std::filesystem::path& folder,
                                          const NotificationMessage& message);

// A channel is the folder <runtime folder>/korvo-notify/<channel>, created
// private when missing; each kind of center has its own, so that their names
// never meet.
FsResult<FanOutResult> postToChannel(std::string_view channel, const NotificationMessage& message);

// An observer's bound socket; its file goes with it.
class NotifySocket {
 public:
  // Binds a fresh "<pid>-<random>.sock" in folder.
  static FsResult<NotifySocket> bindIn(const std::filesystem::path& folder);
  static FsResult<NotifySocket> bindInChannel(std::string_view channel);

  NotifySocket(NotifySocket&& other) noexcept = default;
  NotifySocket& operator=(NotifySocket&& other) = delete;
  ~NotifySocket();

  // Readable when messages are pending; non-blocking.
  int fd() const { return fd_.get(); }
  const std::filesystem::path& path() const { return path_; }

  // Reads what is queued, at most a bounded batch, so that a flood cannot hold
  // the caller; the descriptor stays readable while more is pending. Keeps
  // well-formed messages sent by our own user and drops everything else.
  std::vector<NotificationMessage> receivePending();

 private:
  NotifySocket(UniqueFd fd, std::filesystem::path path) : fd_(std::move(fd)), path_(std::move(path)) {}

  UniqueFd fd_;
  std::filesystem::path path_;
};

}  // namespace korvo::platform
