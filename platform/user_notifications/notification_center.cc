#include "platform/user_notifications/notification_center.h"

#include <atomic>
#include <chrono>

#include "platform/runloop/serial_queue.h"
#include "platform/user_notifications/notification_center_state.h"

namespace korvo::platform {
namespace {

std::atomic<std::int64_t> gStatus{0};
std::atomic<std::chrono::milliseconds> gDelay{std::chrono::milliseconds(0)};
std::atomic<bool> gWithheld{false};
std::atomic<std::int64_t> gRequests{0};

// Never destroyed: a completion may be pending when the process exits. Its
// thread is the user-notification center's ("un"), nothing to do with the
// notifications between processes. Made by the first request that finds a
// thread and descriptors for it; nothing before that.
SerialQueue* centerQueue() {
  try {
    static SerialQueue* const queue = new SerialQueue("korvo.uncenter");
    return queue;
  } catch (const ResourcesUnavailable&) {
    return nullptr;
  }
}

}  // namespace

void notification_center_state::setAuthorizationStatus(std::int64_t status) { gStatus = status; }
void notification_center_state::setAnswerDelay(std::chrono::milliseconds delay) { gDelay = delay; }
void notification_center_state::setAnswersWithheld(bool withheld) { gWithheld = withheld; }
std::int64_t notification_center_state::requestCount() { return gRequests; }

UserNotificationCenter& UserNotificationCenter::current() {
  static UserNotificationCenter center;
  return center;
}

void UserNotificationCenter::getNotificationSettings(
    std::function<void(NotificationSettings)> completion) {
  ++gRequests;
  if (gWithheld) return;
  const std::chrono::milliseconds delay = gDelay;
  SerialQueue* const made = centerQueue();
  if (made == nullptr) return;
  SerialQueue& queue = *made;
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
