// Test-only control of the notification-settings stand-in, for unit tests and
// the test control addon, never production code. Any thread.
#pragma once

#include <chrono>
#include <cstdint>

namespace korvo::platform::testing {

void setAuthorizationStatus(std::int64_t status);
// How long the center takes to answer a settings request.
void setSettingsDelay(std::chrono::milliseconds delay);
// While set, requests are dropped unanswered (their completions destroyed).
void setSettingsNeverAnswer(bool never);
// Requests made since the process started.
std::int64_t settingsRequestCount();

}  // namespace korvo::platform::testing
