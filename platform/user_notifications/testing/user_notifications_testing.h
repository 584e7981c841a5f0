// Test-only control of the notification-settings stand-in and of the main
// bundle the process appears to run from; for unit tests and the test control
// addon, never production code. Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace korvo::platform::testing {

void setAuthorizationStatus(std::int64_t status);
// How long the center takes to answer a settings request.
void setSettingsDelay(std::chrono::milliseconds delay);
// While set, requests are dropped unanswered (their completions destroyed).
void setSettingsNeverAnswer(bool never);
// Requests made since the process started.
std::int64_t settingsRequestCount();

// Stands in for the bundle found from the executable; nullopt goes back to it.
void setMainBundlePath(std::optional<std::filesystem::path> path);

}  // namespace korvo::platform::testing
