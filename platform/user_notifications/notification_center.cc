#include "platform/user_notifications/notification_center.h"

#include <atomic>
#include <chrono>

#include "platform/runloop/serial_queue.h"
#include "platform/user_notifications/testing/user_notifications_testing.h"

namespace korvo::platform {
namespace {

std::atomic<std::int64_t> gStatus{0};
std::atomic<std::chrono::milliseconds> gDelay{std::chrono::milliseconds(0)};
std::atomic<bool> gNeverAnswer{false};
std::atomic<std::int64_t> gRequests{0};

// Never destroyed: a completion may be pending when the process exits.
SerialQueue& centerQueue() {
  static SerialQueue* queue = new SerialQueue("korvo.notify");
  return *queue;
}

}  // namespace

namespace testing {
void setAuthorizationStatus(std::int64_t status) { gStatus = status; }
void setSettingsDelay(std::chrono::milliseconds delay) { gDelay = delay; }
void setSettingsNeverAnswer(bool never) { gNeverAnswer = never; }
std::int64_t settingsRequestCount() { return gRequests; }
}  // namespace testing

UserNotificationCenter& UserNotificationCenter::current() {
  static UserNotificationCenter center;
  return center;
}

void UserNotificationCenter::getNotificationSettings(
    std::function<void(NotificationSettings)> completion) {
  ++gRequests;
  if (gNeverAnswer) return;
  const std::chrono::milliseconds delay = gDelay;
  SerialQueue& queue = centerQueue();
  queue.async([&queue, delay, completion = std::move(completion)] {
    // The status is read when the answer is given, as a framework would.
    auto answer = [completion] { completion({gStatus.load()}); };
    if (delay.count() == 0) {
      answer();
    } else {
      queue.runLoop().addTimer(delay, false, RunLoopMode::kDefault, std::move(answer));
    }
  });
}

}  // namespace korvo::platform
