// The current user-notification center, reduced to what the addons ask of it:
// the notification settings. Callable from any thread; the answer comes on the
// center's own thread.
#pragma once

#include <cstdint>
#include <functional>

namespace korvo::platform {

struct NotificationSettings {
  // 0 not determined, 1 denied, 2 authorized, 3 provisional, 4 ephemeral.
  std::int64_t authorizationStatus = 0;
};

class UserNotificationCenter {
 public:
  static UserNotificationCenter& current();

  // Calls `completion` once with the settings, on the center's thread. Nothing
  // here asks the user: a status nobody decided reads as not determined.
  // While the system has no thread or descriptors for the center's thread it
  // never calls: the caller's own bound on its wait ends the request.
  void getNotificationSettings(std::function<void(NotificationSettings)> completion);

 private:
  UserNotificationCenter() = default;
};

}  // namespace korvo::platform
