// Notifications posted to every observing process of this user, each with a
// name and an optional object string: the icon projection publisher posts, the
// Dock tile plug-in observes. Post, add and remove from any thread; observer
// blocks run on the main thread, from the main run loop in every mode.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/notifications/notify_transport.h"
#include "platform/runloop/run_loop.h"
#include "platform/runtime_dirs/fs_result.h"

namespace korvo::platform {

struct DistributedNotification {
  std::string name;
  std::optional<std::string> object;
};

enum class DistributedObserverId : std::uint64_t {};

class DistributedNotificationCenter {
 public:
  using Block = std::function<void(const DistributedNotification&)>;

  // The process's one center; it lives until the process ends.
  static DistributedNotificationCenter& defaultCenter();

  DistributedNotificationCenter(const DistributedNotificationCenter&) = delete;
  DistributedNotificationCenter& operator=(const DistributedNotificationCenter&) = delete;

  // Reaches every process observing name, this one included. Observers are
  // never suspended here, so every post is delivered immediately.
  FsResult<FanOutResult> postNotification(const std::string& name, const std::optional<std::string>& object);

  // Observes name: every notification of it when object is empty, else only
  // those carrying an equal object.
  FsResult<DistributedObserverId> addObserver(const std::string& name,
                                              const std::optional<std::string>& object, Block block);

  // After it returns no delivery to the observer starts; one already running
  // on the main thread finishes.
  void removeObserver(DistributedObserverId id);

 private:
  struct Registration {
    DistributedObserverId id;
    std::string name;
    std::optional<std::string> object;
    std::shared_ptr<const Block> block;
  };

  DistributedNotificationCenter() = default;
  std::optional<FsError> startListening();  // with mutex_ held
  void stopListening();                     // with mutex_ held
  void receive();
  void deliver(const NotificationMessage& message);

  std::mutex mutex_;
  std::vector<Registration> registrations_;
  std::uint64_t nextId_ = 1;
  std::optional<NotifySocket> socket_;  // bound while anyone observes
  SourceId source_ = SourceId::kNoSource;
};

}  // namespace korvo::platform
