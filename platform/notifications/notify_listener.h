// The thread on which a notification center waits for its observer socket, so
// that datagrams leave the kernel's short queue as they come, whatever the
// center's callers are doing. Started and woken from any thread; it lives as
// long as the process, as the centers do.
#pragma once

#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "common/unique_fd.h"
#include "platform/runtime_dirs/fs_result.h"

namespace korvo::platform {

class NotifyListener {
 public:
  // Both run on the listener thread: `socketFd` answers the descriptor to
  // wait for now (-1 for none), `drain` runs after it was readable or after a
  // wake().
  NotifyListener(std::function<int()> socketFd, std::function<void()> drain)
      : socketFd_(std::move(socketFd)), drain_(std::move(drain)) {}
  NotifyListener(const NotifyListener&) = delete;
  NotifyListener& operator=(const NotifyListener&) = delete;

  // Starts the thread unless it runs; an error when the system has no
  // descriptor or thread for it. Not concurrently with itself.
  std::optional<FsError> start();
  // Makes the started thread ask for the descriptor again: call it after
  // binding or closing the socket.
  void wake();
  bool isListenerThread() const { return std::this_thread::get_id() == id_; }

 private:
  void listen();

  std::function<int()> socketFd_;
  std::function<void()> drain_;
  UniqueFd wake_;
  std::thread::id id_;
};

}  // namespace korvo::platform
