#include "platform/notifications/distributed_notification_center.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace korvo::platform {

constexpr std::string_view kChannel = "distributed";
// Notifications one delivery hands out before the main loop's other sources get a turn.
constexpr std::size_t kDeliveriesPerPass = 64;

DistributedNotificationCenter& DistributedNotificationCenter::defaultCenter() {
  // Never destroyed: its listener thread and run-loop source may fire until
  // the process ends.
  static auto* center = new DistributedNotificationCenter();
  return *center;
}

FsResult<FanOutResult> DistributedNotificationCenter::postNotification(
    const std::string& name, const std::optional<std::string>& object) {
  return postToChannel(kChannel, {name, object});
}

FsResult<DistributedObserverId> DistributedNotificationCenter::addObserver(
    const std::string& name, const std::optional<std::string>& object, Block block) {
  std::lock_guard lock(mutex_);
  if (!socket_) {
    if (auto failed = startListening()) return *failed;
  }
  const DistributedObserverId id{nextId_++};
  registrations_.push_back({id, name, object, std::make_shared<const Block>(std::move(block))});
  return id;
}

void DistributedNotificationCenter::removeObserver(DistributedObserverId id) {
  std::unique_lock lock(mutex_);
  std::erase_if(registrations_, [&](const Registration& entry) { return entry.id == id; });
  if (!RunLoop::main().isOwnerThread()) {
    blockReturned_.wait(lock, [&] { return !isRunning(id); });
  }
  if (registrations_.empty() && socket_) stopListening();
}

bool DistributedNotificationCenter::isRunning(DistributedObserverId id) const {
  return std::find(running_.begin(), running_.end(), id) != running_.end();
}

std::optional<FsError> DistributedNotificationCenter::startListening() {
  auto bound = NotifySocket::bindInChannel(kChannel);
  if (!bound) return bound.error();
  if (auto failed = listener_.start()) return failed;
  // Besides the listener, so that a pump right after a post to ourselves
  // delivers it whichever of the two reads it first.
  const SourceId source =
      RunLoop::main().addFileDescriptorSource(bound->fd(), [this] { deliverArrivals(); });
  if (source == SourceId::kNoSource) return FsError{EINVAL, bound->path(), "run loop refused the socket"};
  socket_.emplace(std::move(bound).value());
  source_ = source;
  listener_.wake();
  return std::nullopt;
}

void DistributedNotificationCenter::stopListening() {
  RunLoop::main().removeSource(std::exchange(source_, SourceId::kNoSource));
  socket_.reset();
  arrivals_.clear();
  listener_.wake();  // it may be polling the closed socket
}

int DistributedNotificationCenter::listenedFd() {
  std::lock_guard lock(mutex_);
  return socket_ ? socket_->fd() : -1;
}

void DistributedNotificationCenter::takeArrivals() {
  std::lock_guard lock(mutex_);
  if (!socket_) return;
  // Queued before reading, so that a datagram is at every moment either still
  // in the socket (its run-loop source is ready) or behind a queued delivery.
  postDeliveryLocked();
  readSocketLocked();
}

void DistributedNotificationCenter::postDeliveryLocked() {
  if (deliveryPosted_) return;
  RunLoop::main().post([this] { deliverArrivals(); });
  deliveryPosted_ = true;
}

void DistributedNotificationCenter::readSocketLocked() {
  for (NotificationMessage& message : socket_->receivePending()) {
    arrivals_.push_back(std::move(message));
  }
}

void DistributedNotificationCenter::deliverArrivals() {
  std::size_t batch = 0;
  {
    std::lock_guard lock(mutex_);
    deliveryPosted_ = false;
    if (socket_) readSocketLocked();
    // A bounded share of what has come by now; the rest waits for a later
    // delivery, so that a flood of notifications cannot keep the main loop
    // from its other sources, a signal among them.
    batch = std::min(arrivals_.size(), kDeliveriesPerPass);
  }
  // One at a time off the shared queue: a nested run inside a block goes on
  // with the next notification, and a block that throws leaves the rest queued.
  for (; batch > 0; --batch) {
    NotificationMessage message;
    {
      std::lock_guard lock(mutex_);
      if (arrivals_.empty()) return;
      message = std::move(arrivals_.front());
      arrivals_.pop_front();
    }
    try {
      deliver(message);
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!arrivals_.empty()) postDeliveryLocked();
      throw;
    }
  }
  std::lock_guard lock(mutex_);
  if (!arrivals_.empty()) postDeliveryLocked();
}

void DistributedNotificationCenter::deliver(const NotificationMessage& message) {
  std::vector<DistributedObserverId> targets;
  {
    std::lock_guard lock(mutex_);
    for (const Registration& entry : registrations_) {
      if (entry.name == message.name && (!entry.object || entry.object == message.object)) {
        targets.push_back(entry.id);
      }
    }
  }
  const DistributedNotification notification{message.name, message.object};
  for (const DistributedObserverId id : targets) {
    std::shared_ptr<const Block> block;
    {
      // An earlier block of this notification may have removed it.
      std::lock_guard lock(mutex_);
      const auto current = std::find_if(registrations_.begin(), registrations_.end(),
                                        [&](const Registration& entry) { return entry.id == id; });
      if (current == registrations_.end()) continue;
      block = current->block;
      running_.push_back(id);
    }
    const auto returned = [&] {
      std::lock_guard lock(mutex_);
      running_.erase(std::find(running_.begin(), running_.end(), id));
      blockReturned_.notify_all();
    };
    try {
      (*block)(notification);
    } catch (...) {
      returned();
      throw;
    }
    returned();
  }
}

}  // namespace korvo::platform
