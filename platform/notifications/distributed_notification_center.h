// Notifications posted to every observing process of this user, each with a
// name and an optional object string: the icon projection publisher posts, the
// Dock tile plug-in observes. Post, add and remove from any thread; observer
// blocks run on the main thread, from the main run loop in every mode.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/notifications/notify_listener.h"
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
  // never suspended here, so every post is delivered immediately: each
  // observing center takes it in on a thread of its own, and its main loop
  // delivers it in order when it next runs or is pumped.
  FsResult<FanOutResult> postNotification(const std::string& name, const std::optional<std::string>& object);

  // Observes name: every notification of it when object is empty, else only
  // those carrying an equal object.
  FsResult<DistributedObserverId> addObserver(const std::string& name,
                                              const std::optional<std::string>& object, Block block);

  // After it returns no block of the observer runs or starts, except when
  // called on the main thread, where a block of it that is running (the
  // caller, or one the caller is nested in) goes on. From another thread it
  // waits for a running block to return, so that block must not wait for the
  // caller.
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
  int listenedFd();                         // listener thread
  void takeArrivals();                      // listener thread
  void postDeliveryLocked();                // with mutex_ held
  void readSocketLocked();                  // with mutex_ held, socket_ bound
  void deliverArrivals();                   // main thread
  void deliver(const NotificationMessage& message);
  bool isRunning(DistributedObserverId id) const;  // with mutex_ held

  std::mutex mutex_;
  std::condition_variable blockReturned_;
  std::vector<Registration> registrations_;
  std::uint64_t nextId_ = 1;
  // Observers whose blocks are running; more than one when a block runs a
  // nested loop that delivers again.
  std::vector<DistributedObserverId> running_;
  std::optional<NotifySocket> socket_;  // bound while anyone observes
  SourceId source_ = SourceId::kNoSource;
  std::deque<NotificationMessage> arrivals_;  // taken off the socket, not yet delivered
  bool deliveryPosted_ = false;               // a block to deliver arrivals_ is queued
  NotifyListener listener_{[this] { return listenedFd(); }, [this] { takeArrivals(); }};
};

}  // namespace korvo::platform
