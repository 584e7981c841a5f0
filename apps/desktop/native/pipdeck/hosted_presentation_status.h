// What the host start and the providers report to script: a state word, and
// a reason and whether the state may recover where they apply. Plain value
// made on the main thread and turned into a script object by the addon.
#pragma once

#include <optional>
#include <string>

namespace korvo::pipdeck {

struct HostedPresentationStatus {
  std::string state;
  std::optional<std::string> reason;
  std::optional<bool> recoverable;

  friend bool operator==(const HostedPresentationStatus&, const HostedPresentationStatus&) = default;

  static HostedPresentationStatus started() { return {"started", {}, {}}; }
  static HostedPresentationStatus alreadyStarted() { return {"alreadyStarted", {}, {}}; }
  static HostedPresentationStatus unavailable(std::string reason) { return {"unavailable", std::move(reason), {}}; }
};

// The built-in provider list broke the registry's rules.
inline constexpr char kInvalidProviderRegistry[] = "invalid-provider-registry";
// startHost while no thread serves the main loop: a worker loaded pipdeck and
// Node's own thread has not, or that thread has begun to exit.
inline constexpr char kMainThreadUnavailable[] = "main-thread-unavailable";
// No registered provider has the resource id asked for.
inline constexpr char kUnsupportedProvider[] = "unsupported-provider";

// What getProviderStatus answers for a resource id that names no provider.
inline HostedPresentationStatus unsupportedProviderStatus() {
  return {"degraded", kUnsupportedProvider, false};
}

}  // namespace korvo::pipdeck
