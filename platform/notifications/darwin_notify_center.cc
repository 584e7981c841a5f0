#include "platform/notifications/darwin_notify_center.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace korvo::platform {

constexpr std::string_view kChannel = "darwin";

DarwinNotifyCenter& DarwinNotifyCenter::shared() {
  // Never destroyed: the listener thread may be inside a callback at exit.
  static auto* center = new DarwinNotifyCenter();
  return *center;
}

FsResult<FanOutResult> DarwinNotifyCenter::postNotification(const std::string& name) {
  return postToChannel(kChannel, {name, std::nullopt});
}

std::optional<FsError> DarwinNotifyCenter::addObserver(void* observer, const std::string& name,
                                                       Callback callback) {
  std::lock_guard lock(mutex_);
  if (!socket_) {
    if (auto failed = startListening()) return failed;
  }
  const auto existing = std::find_if(
      registrations_.begin(), registrations_.end(),
      [&](const Registration& entry) { return entry.observer == observer && entry.name == name; });
  if (existing != registrations_.end()) {
    existing->callback = callback;
  } else {
    registrations_.push_back({nextId_++, observer, name, callback});
  }
  return std::nullopt;
}

void DarwinNotifyCenter::removeObserver(void* observer, const std::string& name) {
  std::unique_lock lock(mutex_);
  std::uint64_t removedId = 0;
  std::erase_if(registrations_, [&](const Registration& entry) {
    const bool match = entry.observer == observer && entry.name == name;
    if (match) removedId = entry.id;
    return match;
  });
  if (removedId != 0 && std::this_thread::get_id() != listenerId_) {
    callbackDone_.wait(lock, [&] { return runningId_ != removedId; });
  }
  if (registrations_.empty() && socket_) {
    socket_.reset();
    wake();  // the listener may be polling the closed socket
  }
}

std::optional<FsError> DarwinNotifyCenter::startListening() {
  auto bound = NotifySocket::bindInChannel(kChannel);
  if (!bound) return bound.error();
  if (wake_.get() < 0) {
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (wake.get() < 0) return FsError{errno, bound->path(), "eventfd"};
    wake_ = std::move(wake);
    // The thread lives as long as the center, which is never destroyed.
    std::thread listener([this] { listen(); });
    listenerId_ = listener.get_id();
    listener.detach();
  }
  socket_.emplace(std::move(bound).value());
  wake();
  return std::nullopt;
}

void DarwinNotifyCenter::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(wake_.get(), &one, sizeof(one));
}

void DarwinNotifyCenter::listen() {
  for (;;) {
    int socketFd = -1;
    {
      std::lock_guard lock(mutex_);
      if (socket_) socketFd = socket_->fd();
    }
    pollfd watched[] = {{wake_.get(), POLLIN, 0}, {socketFd, POLLIN, 0}};
    if (::poll(watched, socketFd >= 0 ? 2 : 1, -1) < 0) continue;
    if ((watched[0].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const auto read = ::read(wake_.get(), &count, sizeof(count));
    }
    std::vector<NotificationMessage> messages;
    {
      std::lock_guard lock(mutex_);
      if (socket_) messages = socket_->receivePending();
    }
    for (const NotificationMessage& message : messages) dispatch(message.name);
  }
}

void DarwinNotifyCenter::dispatch(const std::string& name) {
  std::unique_lock lock(mutex_);
  std::vector<Registration> targets;
  for (const Registration& entry : registrations_) {
    if (entry.name == name) targets.push_back(entry);
  }
  for (const Registration& target : targets) {
    // An earlier callback of this notification may have removed it.
    const auto current = std::find_if(registrations_.begin(), registrations_.end(),
                                      [&](const Registration& entry) { return entry.id == target.id; });
    if (current == registrations_.end()) continue;
    const Callback callback = current->callback;
    runningId_ = target.id;
    lock.unlock();
    callback(*this, target.observer, name);
    lock.lock();
    runningId_ = 0;
    callbackDone_.notify_all();
  }
}

}  // namespace korvo::platform
