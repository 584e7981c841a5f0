#include "platform/notifications/distributed_notification_center.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace korvo::platform {

constexpr std::string_view kChannel = "distributed";

DistributedNotificationCenter& DistributedNotificationCenter::defaultCenter() {
  // Never destroyed: its run-loop source may fire until the process ends.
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
  std::lock_guard lock(mutex_);
  std::erase_if(registrations_, [&](const Registration& entry) { return entry.id == id; });
  if (registrations_.empty() && socket_) stopListening();
}

std::optional<FsError> DistributedNotificationCenter::startListening() {
  auto bound = NotifySocket::bindInChannel(kChannel);
  if (!bound) return bound.error();
  const SourceId source = RunLoop::main().addFileDescriptorSource(bound->fd(), [this] { receive(); });
  if (source == SourceId::kNoSource) return FsError{EINVAL, bound->path(), "run loop refused the socket"};
  socket_.emplace(std::move(bound).value());
  source_ = source;
  return std::nullopt;
}

void DistributedNotificationCenter::stopListening() {
  RunLoop::main().removeSource(std::exchange(source_, SourceId::kNoSource));
  socket_.reset();
}

void DistributedNotificationCenter::receive() {
  std::vector<NotificationMessage> messages;
  {
    std::lock_guard lock(mutex_);
    if (!socket_) return;
    messages = socket_->receivePending();
  }
  for (const NotificationMessage& message : messages) deliver(message);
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
    }
    (*block)(notification);
  }
}

}  // namespace korvo::platform
