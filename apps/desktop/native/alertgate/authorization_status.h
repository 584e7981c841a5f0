// The notification authorization status as the word the script side sees, and
// the bounded wait for the settings that carry it. Called by the alertgate
// binding on the script thread; the settings answer on a thread of their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvo::alertgate {

inline constexpr std::chrono::seconds kSettingsWait{2};

// 0 notDetermined, 1 denied, 2 to 4 granted, anything else unknown.
std::string_view authorizationStatusWord(std::int64_t status);

// Asks for the settings; calls the completion once, on any thread, or never.
using SettingsRequest = std::function<void(std::function<void(std::int64_t status)>)>;

// Waits up to `wait` for the answer; "unknown" when none came in time. The
// answer slot is shared with the completion, so a completion that comes after
// the wait writes into a slot nobody reads any more.
std::string awaitAuthorizationStatus(const SettingsRequest& request,
                                     std::chrono::steady_clock::duration wait);

// The query once an argument was given: "unknown" without asking when the
// process does not run from an application bundle (extension exactly "app").
std::string alertgateStatus(const std::optional<std::filesystem::path>& mainBundle,
                            const SettingsRequest& request);

}  // namespace korvo::alertgate
