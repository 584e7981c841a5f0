// Bare-name notifications between the processes of this user, the way the
// Darwin notify center carries them; the Dock tile plug-in observes one. Post,
// add and remove from any thread; callbacks run on the center's own listener
// thread, never on the main thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/notifications/notify_listener.h"
#include "platform/notifications/notify_transport.h"
#include "platform/runtime_dirs/fs_result.h"

namespace korvo::platform {

class DarwinNotifyCenter {
 public:
  using Callback = void (*)(DarwinNotifyCenter& center, void* observer, const std::string& name);

  // The process's one center; it lives until the process ends.
  static DarwinNotifyCenter& shared();

  DarwinNotifyCenter(const DarwinNotifyCenter&) = delete;
  DarwinNotifyCenter& operator=(const DarwinNotifyCenter&) = delete;

  // Reaches every process observing name, this one included.
  FsResult<FanOutResult> postNotification(const std::string& name);

  // Calls callback with observer for each notification named name. Adding the
  // same observer and name again replaces its callback. Empty on success.
  std::optional<FsError> addObserver(void* observer, const std::string& name, Callback callback);

  // After it returns no callback of that registration runs or is running,
  // except the one it is called from (a callback may remove itself).
  void removeObserver(void* observer, const std::string& name);

 private:
  struct Registration {
    std::uint64_t id;
    void* observer;
    std::string name;
    Callback callback;
  };

  DarwinNotifyCenter() = default;
  std::optional<FsError> startListening();  // with mutex_ held
  int listenedFd();                         // listener thread
  void receive();                           // listener thread
  void dispatch(const std::string& name);

  std::mutex mutex_;
  std::condition_variable callbackDone_;
  std::vector<Registration> registrations_;
  std::uint64_t nextId_ = 1;
  std::uint64_t runningId_ = 0;         // the registration whose callback is running, or 0
  std::optional<NotifySocket> socket_;  // bound while anyone observes
  NotifyListener listener_{[this] { return listenedFd(); }, [this] { receive(); }};
};

}  // namespace korvo::platform
