// hostsense's main routine: the Keychain switch, the command line, the account
// line, the security library's handshake, the detectors and the report line,
// and every way a run ends. Runs on the main thread; main() hands it the
// system's facilities, tests their own.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "identity-probe/evaluation.h"
#include "platform/bastide/bdsdk.h"

namespace korvo::hostsense {

inline constexpr std::chrono::seconds INIT_WAIT{20};
inline constexpr std::chrono::seconds SUCCESS_PAUSE{3};

inline constexpr int EXIT_FAILURE_STATUS = 1;
inline constexpr int EXIT_ABNORMAL_STATUS = 101;

struct SecurityLibrary {
  int32_t (*init)(int32_t arg, bdsdk_init_callback callback);
  const char* (*get_token)(int32_t arg);
  int32_t (*submit_account)(const char* account);
  void (*release_token)(const char* token);
};

struct ProbeEnvironment {
  // SecKeychainSetUserInteractionAllowed(false): its status.
  int32_t (*disable_keychain_interaction)();
  SecurityLibrary library;
  // The detectors' indicators in arrival order; nothing when a detector thread
  // could not be started.
  std::function<std::optional<std::vector<Indicator>>()> collect_indicators;
  int input = STDIN_FILENO;
  int output = STDOUT_FILENO;
  int error = STDERR_FILENO;
  std::chrono::nanoseconds init_wait = INIT_WAIT;
  // Called with SUCCESS_PAUSE after the line of a successful submission.
  std::function<void(std::chrono::nanoseconds)> pause = [](std::chrono::nanoseconds length) {
    std::this_thread::sleep_for(length);
  };
};

// The exit status. `arguments` holds the program name first.
int probe_main(std::span<const std::string_view> arguments, const ProbeEnvironment& environment);

}  // namespace korvo::hostsense
