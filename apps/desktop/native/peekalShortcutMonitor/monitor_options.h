// chordwatch's command line, read left to right: the chord to watch, the
// permission request's short path, help, and the usage errors with their
// messages. Pure; main's thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "apps/desktop/native/peekalShortcutMonitor/modifier_pair_key.h"

namespace korvo::chordwatch {

inline constexpr std::string_view kUsageLine =
    "Usage: chordwatch --key <CommandBothSides|OptionBothSides|ShiftBothSides|ControlBothSides> "
    "[--request-permission]";

struct MonitorOptions {
  ModifierPairKey key;
};
// --request-permission was given: answer "ready" and monitor nothing.
struct RequestPermission {};
// Exit with status 2 after the message (none for help) and the usage line.
struct UsageExit {
  std::optional<std::string> message;
};

using ParsedCommandLine = std::variant<MonitorOptions, RequestPermission, UsageExit>;

// The arguments after the program name.
ParsedCommandLine parseOptions(std::span<const std::string_view> arguments);

}  // namespace korvo::chordwatch
