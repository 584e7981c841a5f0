// Inside the notification-settings stand-in: what the system answers and how,
// which its testing side sets, and how often it was asked. Only
// platform/user_notifications and its testing side include it; any thread.
#pragma once

#include <chrono>
#include <cstdint>

namespace korvo::platform::notification_center_state {

void setAuthorizationStatus(std::int64_t status);
// How long the center takes to answer a settings request.
void setAnswerDelay(std::chrono::milliseconds delay);
// While set, requests are dropped unanswered (their completions destroyed).
void setAnswersWithheld(bool withheld);
// Requests made since the process started.
std::int64_t requestCount();

}  // namespace korvo::platform::notification_center_state
