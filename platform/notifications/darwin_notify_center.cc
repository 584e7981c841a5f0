/*
 * Keeps observer registrations for named notifications, and while any exist, a socket bound in the
 * darwin channel that a NotifyListener thread polls through listenedFd. When data arrives, receive
 * drains the pending messages and dispatches each one by name. Dispatch copies the matching
 * registrations, checks each again by id, and calls it with the mutex released while runningId_
 * marks it. removeObserver waits on that mark, except on the listener thread, so a removed
 * callback does not keep running after it returns.
 */
#include "platform/notifications/darwin_notify_center.h"

#include <algorithm>

namespace korvo::platform {

constexpr std::string_view kChannel = "darwin";

DarwinNotifyCenter& DarwinNotifyCenter::shared() {
  // Never destroyed: the listener thread may be inside a callback at exit.
  static auto* center = new DarwinNotifyCenter();
  return *center;
}

FsResult<FanOutResult> DarwinNotifyCenter::postNotification(const std::string& name) {
  // Sent with no object; these notifications carry only a name.
  return postToChannel(kChannel, {name, std::nullopt});
}

std::optional<FsError> DarwinNotifyCenter::addObserver(void* observer, const std::string& name,
                                                       Callback callback) {
  std::lock_guard lock(mutex_);
  if (!socket_) {
    // The socket and listener start with the first observer; if they fail, nothing is registered.
    if (auto failed = startListening()) return failed;
  }
  const auto existing = std::find_if(
      registrations_.begin(), registrations_.end(),
      [&](const Registration& entry) { return entry.observer == observer && entry.name == name; });
  if (existing != registrations_.end()) {
    // The registration keeps its id; only the callback changes.
    existing->callback = callback;
  } else {
    registrations_.push_back({nextId_++, observer, name, callback});
  }
  return std::nullopt;
}

void DarwinNotifyCenter::removeObserver(void* observer, const std::string& name) {
  std::unique_lock lock(mutex_);
  // 0 means nothing was removed, since ids start at 1.
  std::uint64_t removedId = 0;
  std::erase_if(registrations_, [&](const Registration& entry) {
    const bool match = entry.observer == observer && entry.name == name;
    if (match) removedId = entry.id;
    return match;
  });
  // On the listener thread, the running callback may be the caller itself, so waiting for it would
  // never end.
  if (removedId != 0 && !listener_.isListenerThread()) {
    callbackDone_.wait(lock, [&] { return runningId_ != removedId; });
  }
  // The last removal closes the socket; the next addObserver binds a new one through
  // startListening.
  if (registrations_.empty() && socket_) {
    socket_.reset();
    listener_.wake();  // it may be polling the closed socket
  }
}

std::optional<FsError> DarwinNotifyCenter::startListening() {
  auto bound = NotifySocket::bindInChannel(kChannel);
  if (!bound) return bound.error();
  if (auto failed = listener_.start()) return failed;
  // Stored only after the listener has started, so a failure leaves socket_ empty and the next
  // addObserver tries again.
  socket_.emplace(std::move(bound).value());
  // Woken so that it asks listenedFd again and picks up the new socket.
  listener_.wake();
  return std::nullopt;
}

int DarwinNotifyCenter::listenedFd() {
  std::lock_guard lock(mutex_);
  return socket_ ? socket_->fd() : -1;
}

void DarwinNotifyCenter::receive() {
  std::vector<NotificationMessage> messages;
  {
    std::lock_guard lock(mutex_);
    // Read under the lock and dispatched after it is released, since dispatch takes the mutex
    // itself.
    if (socket_) messages = socket_->receivePending();
  }
  for (const NotificationMessage& message : messages) dispatch(message.name);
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
    // Copied while locked, because the registration can be replaced or erased once the lock is
    // released.
    const Callback callback = current->callback;
    runningId_ = target.id;
    lock.unlock();
    callback(*this, target.observer, name);
    lock.lock();
    // Cleared and notified after every callback, which lets a removeObserver waiting for this id
    // return.
    runningId_ = 0;
    callbackDone_.notify_all();
  }
}

}  // namespace korvo::platform
