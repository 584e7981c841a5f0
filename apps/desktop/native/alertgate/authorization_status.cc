/*
 * Maps a notification authorization status to a word, and waits up to a deadline for an
 * asynchronous settings request to deliver it.
 */
#include "apps/desktop/native/alertgate/authorization_status.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace korvo::alertgate {
namespace {

constexpr std::string_view kUnknown = "unknown";

// Shared with the completion through shared_ptr, so a completion arriving after a timeout still
// writes into live memory.
struct AnswerSlot {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  // Stays "unknown" if the deadline passes first. It only ever views string literals.
  std::string_view word = kUnknown;
};

}  // namespace

std::string_view authorizationStatusWord(std::int64_t status) {
  switch (status) {
    case 0:
      return "notDetermined";
    case 1:
      return "denied";
    case 2:
    case 3:
    case 4:
      return "granted";
    default:
      return kUnknown;
  }
}

std::string awaitAuthorizationStatus(const SettingsRequest& request,
                                     std::chrono::steady_clock::duration wait) {
  auto slot = std::make_shared<AnswerSlot>();
  // Taken before the request, so time spent inside `request` counts against the wait.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  request([slot](std::int64_t status) {
    std::lock_guard lock(slot->mutex);
    slot->word = authorizationStatusWord(status);
    slot->done = true;
    slot->answered.notify_one();
  });
  std::unique_lock lock(slot->mutex);
  // The predicate covers a completion that ran before the wait began, and spurious wakeups.
  slot->answered.wait_until(lock, deadline, [&] { return slot->done; });
  return std::string(slot->word);
}

std::string alertgateStatus(const std::optional<std::filesystem::path>& mainBundle,
                            const SettingsRequest& request) {
  // Only a bundle path ending in ".app" leads to a request.
  if (!mainBundle || mainBundle->extension() != ".app") {
    return std::string(kUnknown);
  }
  return awaitAuthorizationStatus(request, kSettingsWait);
}

}  // namespace korvo::alertgate
