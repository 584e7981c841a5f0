#include "platform/user_notifications/testing/user_notifications_testing.h"

#include "platform/user_notifications/notification_center_state.h"

namespace korvo::platform::testing {

void setAuthorizationStatus(std::int64_t status) {
  notification_center_state::setAuthorizationStatus(status);
}

void setSettingsDelay(std::chrono::milliseconds delay) {
  notification_center_state::setAnswerDelay(delay);
}

void setSettingsNeverAnswer(bool never) { notification_center_state::setAnswersWithheld(never); }

std::int64_t settingsRequestCount() { return notification_center_state::requestCount(); }

}  // namespace korvo::platform::testing
