/*
 * Reads the arguments once from left to right and turns them into monitor options, a permission
 * request, or a usage exit with its message.
 */
#include "apps/desktop/native/peekalShortcutMonitor/monitor_options.h"

namespace korvo::chordwatch {
namespace {

constexpr std::string_view kMissingValue = "Missing value for --key";

}  // namespace

ParsedCommandLine parseOptions(std::span<const std::string_view> arguments) {
  std::optional<ModifierPairKey> key;
  bool requestPermission = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // A later --key replaces an earlier one, and an unsupported value stops the scan at once.
    if (argument == "--key") {
      if (i + 1 == arguments.size()) return UsageExit{std::string(kMissingValue)};
      const std::string_view value = arguments[++i];
      key = modifierPairKeyFromRawValue(value);
      if (!key) return UsageExit{"Unsupported --key: " + std::string(value)};
    } else if (argument == "--request-permission") {
      requestPermission = true;
    } else if (argument == "--help" || argument == "-h") {
      // Returns before the remaining arguments are checked, so [--help, --bogus] gives plain help.
      return UsageExit{};
    } else {
      return UsageExit{"Unknown argument: " + std::string(argument)};
    }
  }
  // Reached only when no argument failed, and it wins even without any --key.
  if (requestPermission) return RequestPermission{};
  if (!key) return UsageExit{std::string(kMissingValue)};
  return MonitorOptions{*key};
}

}  // namespace korvo::chordwatch
